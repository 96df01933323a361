#pragma once

// Opens the scripted test synth's module beside the host under test (both share the loaded module),
// chooses its variant and reads its call log.
#include "ScriptedSynthControl.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

class ScriptedSynthSession {
public:
    // The bundle folder, as the host is given it.
    static std::string BundlePath();
    // The processor's value of a parameter slot in a state that the VST 3 host saved (its component blob
    // holds them); NaN when the state holds no such value.
    static double ProcessorValue(const void* state, size_t size, int slot);
    // The peak of a note of full velocity at that volume (slot 0), in a block long enough for its sine to peak.
    static float NotePeak(double volume) { return static_cast<float>(0.25 * volume); }

    explicit ScriptedSynthSession(const std::string& script = "");
    ~ScriptedSynthSession();
    ScriptedSynthSession(const ScriptedSynthSession&) = delete;
    ScriptedSynthSession& operator=(const ScriptedSynthSession&) = delete;

    bool Configure(const std::string& script);
    bool Fire(const std::string& command);
    std::string Log() const;
    void ClearLog();
    bool Logged(const std::string& line) const;
    int CountOf(const std::string& part) const;
    // Success when each of `lines` starts a logged line, each first found after the one before it.
    testing::AssertionResult LoggedInOrder(const std::vector<std::string>& lines) const;

private:
    // Position of the first line that starts with `line`, or -1.
    int LineOf(const std::string& line) const;

    void* mHandle;
    ScriptedSynthConfigureFunction mConfigure;
    ScriptedSynthReadLogFunction mReadLog;
    ScriptedSynthClearLogFunction mClearLog;
    ScriptedSynthFireFunction mFire;
};

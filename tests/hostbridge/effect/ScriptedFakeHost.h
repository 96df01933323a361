/*
 * Scripts a fake hosted plug-in for tests. A ScriptedFakeHost answers the AAX side's queries from
 * public fields that a test fills in, and appends a line of text to calls for each command it
 * receives. It counts lifecycle calls in a HostCounts that the test owns, so the counts can still
 * be read after the host is deleted. TestParameters builds the host, runs the test's script on it,
 * and only then hands it to HostBridge_Parameters, so the base class sees the scripted values from
 * the start.
 */
#pragma once

// A hosted plug-in that a test scripts: its identity, parameters, state and failures, with a record of the
// calls the AAX side made on it.

#include "HostBridge_AlgContext.h"
#include "HostBridge_Parameters.h"
#include "IFakeHost.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace HostBridgeTesting {

// The host holds this by reference and does not own it, so deleted, which the host's destructor
// increments, can be checked after the host is gone.
struct HostCounts {
    int init = 0;
    int quit = 0;
    int deleted = 0;
    int setupProcessing = 0;
    // This is atomic, so Process may increment it on one thread while another thread reads it
    // without a data race.
    std::atomic<int> process{0};
};

class ScriptedFakeHost : public IFakeHost {
public:
    ScriptedFakeHost(AAX_CEffectParameters* owner, HostCounts& counts) : IFakeHost(owner), mCounts(counts) {}
    ~ScriptedFakeHost() override { ++mCounts.deleted; }

    // What it is.
    std::string vendor = "Vantrel";
    int32_t uniqueID = 0;
    // names, defaults and current are read at the same index. GetParameterInfo checks the index
    // only against names, so defaults must be at least as long as names.
    std::vector<std::string> names = {"Volume", "Tone"};
    std::vector<float> defaults = {0.8f, 0.0f};
    std::vector<double> current = {0.8, 0.0};
    std::vector<unsigned char> state = {1, 2, 3, 4};
    bool throwInProcess = false;
    // This makes GetParameterInfo and ReadState throw, but not GetParameterValue.
    bool throwInQueries = false;
    float outputLevel = 0.5f;   // what Process writes on every output channel
    std::function<void()> onSetState;

    // What it was asked.
    std::vector<std::string> calls;
    // Holds the first size minus kHostBridge_StateSizeOverhead bytes of what RestoreState was
    // given.
    std::vector<unsigned char> stateSet;
    float lastWidth = 0;

    void Init() override { ++mCounts.init; }
    void SetupProcessing() override { ++mCounts.setupProcessing; }
    void Quit() override { ++mCounts.quit; }
    std::string GetVendorString() override { return vendor; }
    std::string GetVendorVersion() override { return "1.0"; }
    int32_t GetUniqueID() override { return uniqueID; }
    int32_t GetParameterCount() override { return static_cast<int32_t>(names.size()); }
    bool GetParameterInfo(uint32_t index, std::string* name, float* value) override
    {
        if (throwInQueries)
            throw std::runtime_error("query failed");
        if (index >= names.size())
            return false;
        *name = names[index];
        *value = defaults[index];
        return true;
    }
    bool GetParameterValue(uint32_t index, double* value) override
    {
        if (index >= current.size())
            return false;
        *value = current[index];
        return true;
    }
    void Process(HostBridge_AlgContext* context) override
    {
        ++mCounts.process;
        // The count is taken before the throw, so process also counts the calls that failed.
        if (throwInProcess)
            throw std::runtime_error("plug-in failed");
        for (int32_t channel = 0; channel < kHostBridge_OutputChannels; ++channel)
            std::fill_n(context->mAudioOut[channel], *context->mBufferLength, outputLevel);
    }
    void AddInputChangeForProcessing(uint32_t index, double value) override
    {
        // std::to_string prints a double with six decimals, so a test expects a line such as
        // "SetParameter 1 0.500000".
        calls.push_back("AddInputChangeForProcessing " + std::to_string(index) + " " + std::to_string(value));
    }
    void SetParameter(uint32_t index, double value) override
    {
        calls.push_back("SetParameter " + std::to_string(index) + " " + std::to_string(value));
        // The call is recorded before at(), which throws std::out_of_range for an index past the
        // end of current.
        current.at(index) = value;
    }
    void CloseEditor() override { calls.push_back("CloseEditor"); }
    void CreateGUI(AAX_IViewContainer* container) override
    {
        calls.push_back(container != nullptr ? "CreateGUI container" : "CreateGUI null");
    }
    void GetViewSize(float* width, float* height) override
    {
        calls.push_back("GetViewSize");
        *width = 640;
        *height = 480;
    }
    int32_t TimerWakeup() override
    {
        calls.push_back("TimerWakeup");
        return 0;
    }

protected:
    void ReadState(const StateDestination& destination) override
    {
        if (throwInQueries)
            throw std::runtime_error("state failed");
        calls.push_back("ReadState");
        // destination receives the size and returns where to write. When it returns null, nothing
        // is copied, although the call has already been recorded.
        unsigned char* const out = destination(static_cast<int64_t>(state.size()));
        if (out != nullptr)
            std::memcpy(out, state.data(), state.size());
    }
    bool RestoreState(int32_t size, const void* data) override
    {
        calls.push_back("SetState " + std::to_string(size));
        // This runs before stateSet is assigned, so the hook still sees the state restored
        // previously.
        if (onSetState)
            onSetState();
        const auto* bytes = static_cast<const unsigned char*>(data);
        // size must be at least kHostBridge_StateSizeOverhead, or the range would be negative.
        stateSet.assign(bytes, bytes + (size - kHostBridge_StateSizeOverhead));
        return true;
    }

private:
    HostCounts& mCounts;
};

// The effect-parameters object over a scripted host.
class TestParameters : public HostBridge_Parameters {
public:
    explicit TestParameters(HostCounts& counts, const std::function<void(ScriptedFakeHost&)>& script = {})
        : HostBridge_Parameters(MakeHost(this, counts, script))
    {
    }

    // The downcast relies on the base always being given the ScriptedFakeHost that MakeHost built.
    ScriptedFakeHost* Host() { return static_cast<ScriptedFakeHost*>(GetFakeHost()); }

private:
    // This is static because it runs in the base-class initializer, before this object is
    // constructed; owner is only passed on here.
    static std::unique_ptr<IFakeHost> MakeHost(AAX_CEffectParameters* owner, HostCounts& counts,
                                               const std::function<void(ScriptedFakeHost&)>& script)
    {
        auto host = std::make_unique<ScriptedFakeHost>(owner, counts);
        // The script runs before the base class receives the host.
        if (script)
            script(*host);
        return host;
    }
};

} // namespace HostBridgeTesting

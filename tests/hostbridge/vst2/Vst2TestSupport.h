#pragma once

// The view container the AAX side gives a VST 2 host, and a handle on the test instrument's setup and
// call log; with the owner, render block and MIDI nodes all the bridge's tests share.

#include "AAX_IViewContainer.h"
#include "FakeMidiNode.h"
#include "HalvionTestHooks.h"
#include "RecordingOwner.h"
#include "RenderBlock.h"
#include "support/LogTestSupport.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Vantrel::Testing {

class FakeViewContainer : public AAX_IViewContainer {
public:
    explicit FakeViewContainer(uintptr_t window = 0) : mWindow(window) {}
    int32_t GetType() override;
    void* GetPtr() override { return reinterpret_cast<void*>(mWindow); }
    AAX_Result SetViewSize(float vertical, float horizontal) override;

    std::vector<std::pair<float, float>> sizes;  // vertical, horizontal

private:
    uintptr_t mWindow;
};

// The test instrument library, opened beside the host's own load (the same module), with its setup
// reset to the defaults.
class TestInstrument {
public:
    explicit TestInstrument(const std::string& path);
    ~TestInstrument();
    TestInstrument(const TestInstrument&) = delete;
    TestInstrument& operator=(const TestInstrument&) = delete;

    const std::string& Path() const { return mPath; }
    HalvionTestSetup& Setup() { return mControl->setup; }
    HalvionTestRecord& Record() { return mControl->record; }
    const HalvionTestRecord& Record() const { return mControl->record; }
    // The opcodes the host sent through the dispatcher, in order, without effEditIdle.
    std::vector<VstInt32> Opcodes() const;
    int CountOf(VstInt32 opcode) const;
    void ClearCalls() { mControl->record.numCalls = 0; }

private:
    std::string mPath;
    void* mHandle;
    HalvionTestControl* mControl;
};

} // namespace Vantrel::Testing

#pragma once

// Stand-ins for what the AAX side gives a VST 2 host (MIDI nodes, transport, view container,
// render context) and a handle on the test instrument's setup and call log.

#include "AAX_IViewContainer.h"
#include "FakeMidiNode.h"
#include "HalvionTestHooks.h"
#include "HostBridge_AlgContext.h"
#include "RecordingOwner.h"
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

// One render block's context with its own buffers: every output starts with `stale` in each sample.
struct RenderBlock {
    explicit RenderBlock(int32_t frames, float rate = 48000.0f, float stale = 0.25f);
    RenderBlock(const RenderBlock&) = delete;
    RenderBlock& operator=(const RenderBlock&) = delete;

    // Whether every sample of output channel `channel` equals `value`.
    bool ChannelIs(int channel, float value) const;
    // The largest magnitude in output channel `channel`.
    float Peak(int channel) const;

    int32_t bypass = 0;
    float sampleRate;
    int32_t length;
    FakeMidiNode midiIn;
    FakeMidiNode midiOut;
    FakeMidiNode transportNode;
    std::vector<std::vector<float>> inputs;
    std::vector<std::vector<float>> outputs;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    HostBridge_AlgContext context{};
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

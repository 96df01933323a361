// What a render block costs the render thread in the bridge: the render callback over the VST 3 host and
// the scripted synth, with 16 MIDI packets, makes no allocation and takes no lock while logging is off.
#include "CFakeHostVST3.h"
#include "HostBridge_Parameters.h"
#include "HostBridge_RenderCallback.h"
#include "RecordingOwner.h"
#include "RenderBlock.h"

#include "support/CallCounting.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Vantrel::Testing::Counting;

class BridgedSynth : public HostBridge_Parameters {
public:
    BridgedSynth() : HostBridge_Parameters(std::make_unique<CFakeHostVST3>(this, SCRIPTED_SYNTH_BUNDLE))
    {
        Initialize(&mController);
    }

private:
    FixedRateController mController{48000.0f};
};

TEST(HostBridgeRenderCost, ABlockThroughTheBridgeNeitherAllocatesNorLocks)
{
    BridgedSynth parameters;
    ASSERT_NE(parameters.GetFakeHost(), nullptr);
    auto block = std::make_unique<RenderBlock>(1024);
    HostBridge_PrivateData privateData{&parameters};
    for (int32_t length : {64, 64, 1024}) {
        block->length = length;
        block->midi.packets.clear();
        for (uint32_t i = 0; i < 16; ++i)
            block->midi.Add(i * uint32_t(length) / 16, i % 2 == 0 ? 0x90 : 0x80, uint8_t(60 + i / 2), 90);
        parameters.UpdateParameterNormalizedValue("0", length == 1024 ? 0.5 : 0.25, AAX_eUpdateSource_Parameter);
        HostBridge_AlgContext* context = block->Context();
        context->mPrivateData = &privateData;
        void* contexts[] = {context};
        Counting counting;
        HostBridge_RenderCallback(contexts, contexts + 1);
        EXPECT_EQ(counting.Allocations(), 0) << "block of " << length;
        EXPECT_EQ(counting.Locks(), 0) << "block of " << length;
    }
    EXPECT_GT(block->Peak(0), 0.0f);
}

} // namespace

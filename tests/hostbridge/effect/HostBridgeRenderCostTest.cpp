// What a render block costs the render thread in the bridge: the render callback over a real hosted
// plug-in of either kind, with MIDI packets, makes no allocation and takes no lock, also after another
// instance has been destroyed, with logging off and with the render thread's categories on.
#include "CFakeHostVST3.h"
#include "HostBridge_Parameters.h"
#include "HostBridge_RenderCallback.h"
#include "RecordingOwner.h"
#include "RenderBlock.h"

#include "support/CallCounting.h"
#include "support/LogTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Vantrel::Testing::Counting;
using Vantrel::Testing::CountOf;
using Vantrel::Testing::LogCapture;

// One effect instance as the AAX host has it after EffectInit, over the plug-in file of that kind.
class BridgedInstance : public HostBridge_Parameters {
public:
    BridgedInstance(const std::string& kind, const std::string& path)
        : HostBridge_Parameters(HostBridge::CreateFakeHost(kind, this, path))
    {
        Initialize(&mController);
    }

private:
    FixedRateController mController{48000.0f};
};

struct BlockCost {
    int allocations;
    int locks;
};

// Renders blocks with 16 MIDI packets through the render callback, and counts what the callback alone
// costs the calling thread.
struct InstanceRenderer {
    explicit InstanceRenderer(HostBridge_Parameters& parameters) : privateData{&parameters} {}

    BlockCost Render(int32_t length)
    {
        block->length = length;
        block->midi.packets.clear();
        for (uint32_t i = 0; i < 16; ++i)
            block->midi.Add(i * uint32_t(length) / 16, i % 2 == 0 ? 0x90 : 0x80, uint8_t(60 + i / 2), 90);
        HostBridge_AlgContext* context = block->Context();
        context->mPrivateData = &privateData;
        void* contexts[] = {context};
        Counting counting;
        HostBridge_RenderCallback(contexts, contexts + 1);
        return {counting.Allocations(), counting.Locks()};
    }

    std::unique_ptr<RenderBlock> block = std::make_unique<RenderBlock>(1024);
    HostBridge_PrivateData privateData;
};

TEST(HostBridgeRenderCost, ABlockThroughTheBridgeNeitherAllocatesNorLocks)
{
    BridgedInstance parameters("vst3", SCRIPTED_SYNTH_BUNDLE);
    ASSERT_NE(parameters.GetFakeHost(), nullptr);
    InstanceRenderer renderer(parameters);
    for (int32_t length : {64, 64, 1024}) {
        parameters.UpdateParameterNormalizedValue("0", length == 1024 ? 0.5 : 0.25, AAX_eUpdateSource_Parameter);
        const BlockCost cost = renderer.Render(length);
        EXPECT_EQ(cost.allocations, 0) << "block of " << length;
        EXPECT_EQ(cost.locks, 0) << "block of " << length;
    }
    EXPECT_GT(renderer.block->Peak(0), 0.0f);
}

TEST(HostBridgeRenderCost, DestroyingAnotherInstanceCostsTheRenderThreadNothing)
{
    struct Kind {
        const char* kind;
        const char* path;
    } kinds[] = {{"vst3", SCRIPTED_SYNTH_BUNDLE}, {"vst", VST2_TEST_INSTRUMENT}};
    // Logging off, and the categories both hosts log in from the render thread on.
    for (const char* config : {"", "process debug\nmidi debug\n"}) {
        for (const Kind& kind : kinds) {
            const std::string what = std::string(kind.kind) + " with log.conf \"" + config + "\"";
            LogCapture log(config);
            auto destroyed = std::make_unique<BridgedInstance>(kind.kind, kind.path);
            auto rendering = std::make_unique<BridgedInstance>(kind.kind, kind.path);
            ASSERT_NE(rendering->GetFakeHost(), nullptr) << what;
            InstanceRenderer renderer(*rendering);
            renderer.Render(64); // processing starts, and the thread has its log ring
            destroyed.reset();
            // With the categories on, three blocks fill the render thread's ring past half, which wakes the
            // flush task; more, rendered faster than real time, would overrun it.
            for (int block = 0; block < 3; ++block) {
                const BlockCost cost = renderer.Render(64);
                EXPECT_EQ(cost.allocations, 0) << what << ", block " << block;
                EXPECT_EQ(cost.locks, 0) << what << ", block " << block;
            }
            rendering.reset();
            const std::string text = log.Text();
            EXPECT_EQ(CountOf(text, "#### Log engine initialization."), 1u)
                << what << ": the test's engine lived until the last instance ended";
            EXPECT_EQ(CountOf(text, "#### Log engine destruction."), 1u) << what;
        }
    }
}

} // namespace

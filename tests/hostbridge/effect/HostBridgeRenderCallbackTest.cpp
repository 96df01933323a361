// The render callback over contexts of scripted instances: bypass, silence while a chunk loads, no
// private data or object or host, normal processing, and a throwing instance among others.
#include "ScriptedFakeHost.h"
#include "TestRenderContext.h"

#include "HostBridge_Defines.h"
#include "HostBridge_RenderCallback.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

using namespace HostBridgeTesting;

// Frames per block for every context here; the bypass check compares each stem against kFrames
// zeros.
constexpr int32_t kFrames = 64;
constexpr float kStale = 7.0f;   // what the AAX host left in the output buffers
constexpr float kInput = 0.25f;

// Fixes frame count, input value and stale output fill for every test context; passing nullptr
// gives a context whose private data holds no effect object.
struct Context : TestRenderContext {
    explicit Context(HostBridge_Parameters* parameters) : TestRenderContext(parameters, kFrames, kInput, kStale) {}
};

// Gathers each context's AAX context address into one array and passes the [begin, end) range in a
// single callback call, so several instances render in the same pass and in the order given.
void Render(std::vector<Context*> contexts)
{
    std::vector<void*> pointers;
    for (Context* c : contexts)
        pointers.push_back(&c->context);
    HostBridge_RenderCallback(pointers.data(), pointers.data() + pointers.size());
}

TEST(HostBridgeRenderCallback, EachStateOfAnInstanceGivesItsOutput)
{
    // Processed: the fake host ran once and wrote 0.5 everywhere. Untouched: the stale 7.0 stays.
    // Silent: every output channel is zero. Bypassed: main outputs copy the inputs and stems are
    // zero.
    enum class Expect { Processed, Untouched, Silent, Bypassed };
    struct Case {
        const char* what;
        bool bypass;
        bool privateData;
        bool object;
        bool host;
        bool loading;
        Expect expect;
    } cases[] = {
        {"normal", false, true, true, true, false, Expect::Processed},
        {"bypass", true, true, true, true, false, Expect::Bypassed},
        {"no private data", false, false, true, true, false, Expect::Untouched},
        {"no object in the private data", false, true, false, true, false, Expect::Silent},
        {"a chunk loading", false, true, true, true, true, Expect::Silent},
        {"no hosted plug-in", false, true, true, false, false, Expect::Untouched},
    };
    for (const Case& c : cases) {
        HostCounts counts;
        // The host flag only sets the fake host's vendor string; the case with "Other" is the one
        // expected to leave the outputs untouched.
        TestParameters parameters(counts, [&](ScriptedFakeHost& host) { host.vendor = c.host ? "Vantrel" : "Other"; });
        Context context(c.object ? &parameters : nullptr);
        context.bypass = c.bypass ? 1 : 0;
        // Unlike the object flag, this drops the private data pointer itself, and that case leaves
        // the buffers stale rather than silent.
        if (!c.privateData)
            context.context.mPrivateData = nullptr;
        // The loading case renders from inside SetChunk, through the onSetState hook, so the
        // callback runs while the load is still in progress.
        if (c.loading) {
            // SetChunk holds the loading flag while the plug-in's SetState runs: render from there.
            parameters.Host()->onSetState = [&context] { Render({&context}); };
            // A zeroed chunk with only its size set; the test checks only that SetChunk succeeds.
            AAX_SPlugInChunk chunk{};
            chunk.fSize = 60;
            ASSERT_EQ(parameters.SetChunk(BuildInfo::cWrapper_ProductID, &chunk), AAX_SUCCESS);
        } else {
            Render({&context});
        }
        switch (c.expect) {
        case Expect::Processed:
            EXPECT_TRUE(context.AllOutputsAre(0.5f)) << c.what;
            EXPECT_EQ(counts.process.load(), 1) << c.what;
            break;
        case Expect::Untouched:
            EXPECT_TRUE(context.AllOutputsAre(kStale)) << c.what;
            EXPECT_EQ(counts.process.load(), 0) << c.what;
            break;
        case Expect::Silent:
            EXPECT_TRUE(context.AllOutputsAre(0.0f)) << c.what << ": all 34 channels, the last stem too";
            EXPECT_EQ(counts.process.load(), 0) << c.what;
            break;
        case Expect::Bypassed:
            for (int32_t channel = 0; channel < kHostBridge_MainOutputChannels; ++channel)
                EXPECT_EQ(context.outputs[size_t(channel)], context.inputs[size_t(channel)]) << c.what;
            for (int32_t channel = kHostBridge_MainOutputChannels; channel < kHostBridge_OutputChannels; ++channel)
                EXPECT_EQ(context.outputs[size_t(channel)], std::vector<float>(kFrames, 0.0f)) << "stems without input";
            EXPECT_EQ(counts.process.load(), 0) << c.what;
            break;
        }
    }
}

TEST(HostBridgeRenderCallback, BypassOfAnEmptyBlockWritesNothing)
{
    // With zero frames, bypass must copy and clear nothing, so the stale fill must survive.
    HostCounts counts;
    TestParameters parameters(counts);
    Context context(&parameters);
    context.bypass = 1;
    context.frames = 0;
    Render({&context});
    EXPECT_TRUE(context.AllOutputsAre(kStale));
    EXPECT_EQ(counts.process.load(), 0);
}

TEST(HostBridgeRenderCallback, AThrowingInstanceIsSilencedAndTheOthersStillPlay)
{
    // Three instances share each call, and the middle one throws in every block.
    HostCounts firstCounts, failingCounts, thirdCounts;
    TestParameters first(firstCounts);
    TestParameters failing(failingCounts, [](ScriptedFakeHost& host) { host.throwInProcess = true; });
    TestParameters third(thirdCounts);
    Context a(&first), b(&failing), c(&third);
    // All three counts reach 3, so the throwing instance is still called on every block rather
    // than dropped after its first throw.
    for (int block = 0; block < 3; ++block)
        Render({&a, &b, &c});
    EXPECT_TRUE(a.AllOutputsAre(0.5f));
    EXPECT_TRUE(b.AllOutputsAre(0.0f)) << "the failing instance is silent for its blocks";
    EXPECT_TRUE(c.AllOutputsAre(0.5f)) << "the instance behind it is processed in the same call";
    EXPECT_EQ(firstCounts.process.load(), 3);
    EXPECT_EQ(failingCounts.process.load(), 3);
    EXPECT_EQ(thirdCounts.process.load(), 3);

    // It sounds again once its processing recovers.
    failing.Host()->throwInProcess = false;
    Render({&a, &b, &c});
    EXPECT_TRUE(b.AllOutputsAre(0.5f));
}

} // namespace

// Two instances of each hostbridge module, over Halvion V3 of that kind (the VST 3 one made with JUCE, the
// VST 2 one on our own header), render on two threads while the main thread loads their state and changes
// a parameter. Under ThreadSanitizer this shows that the hand-over between the threads is sound, down to
// the hosted plug-in's SetState, and that a save made meanwhile keeps the state it sized.
#include "InstalledBridge.h"

#include "ChunkStore.h"

#include <atomic>
#include <chrono>
#include <iterator>
#include <thread>

namespace {

using namespace HostBridgeTesting;
using Vantrel::AAXHost::RestoreChunks;
using Vantrel::AAXHost::SaveChunks;
using Vantrel::AAXHost::SavedChunk;

// Renders one instance on a thread of its own until told to stop.
class RenderThread {
public:
    explicit RenderThread(EffectInstance& instance)
        : mThread([this, &instance] {
              EffectInstance* instances[] = {&instance};
              while (!mStop.load()) {
                  EffectInstance::Render(instances, 64);
                  ++mBlocks;
              }
          })
    {
    }
    ~RenderThread()
    {
        mStop = true;
        mThread.join();
    }
    int Blocks() const { return mBlocks.load(); }

private:
    std::atomic<bool> mStop{false};
    std::atomic<int> mBlocks{0};
    std::thread mThread;
};

// Two instances render on two threads while the main thread loads their state and changes a parameter.
void RenderWhileStatesLoadAndParametersChange(const Kind& kind)
{
    InstalledBridge bridge(kind);
    EffectInstance* first = bridge.AddInstance();
    EffectInstance* second = bridge.AddInstance();
    ASSERT_TRUE(first != nullptr && second != nullptr);
    std::vector<SavedChunk> state;
    std::string error;
    ASSERT_TRUE(SaveChunks(first->Parameters(), state, error)) << error;

    RenderThread renderFirst(*first), renderSecond(*second);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int loads = 0;
    while ((loads < 100 || renderFirst.Blocks() < 100 || renderSecond.Blocks() < 100) &&
           std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(RestoreChunks(first->Parameters(), state, error)) << error;
        ASSERT_TRUE(RestoreChunks(second->Parameters(), state, error)) << error;
        EXPECT_EQ(first->SetParameter("0", (loads % 10) / 10.0), AAX_SUCCESS);
        first->Idle();
        ++loads;
    }
    EXPECT_GE(loads, 100);
    EXPECT_GE(renderFirst.Blocks(), 100);
    EXPECT_GE(renderSecond.Blocks(), 100);
}

// Two instances render on two threads while the main thread changes a parameter and saves, as an AAX host
// does (a size query, then a copy into a record of that size), and now and then loads what it saved. The
// hosted plug-in's state changes between the query and the copy: Halvion V3 writes its parameter values as
// text, which JUCE's own message thread updates from the rendered values. Every save must succeed.
void SaveWhileRenderingAndParametersChange(const Kind& kind)
{
    InstalledBridge bridge(kind);
    EffectInstance* first = bridge.AddInstance();
    EffectInstance* second = bridge.AddInstance();
    ASSERT_TRUE(first != nullptr && second != nullptr);

    RenderThread renderFirst(*first), renderSecond(*second);
    // Values whose decimal texts differ in length.
    const double values[] = {0.5, 0.123456789, 0.25, 0.987654321, 0.0, 0.3};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::vector<SavedChunk> state;
    std::string error;
    int saves = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const double value = values[saves % std::size(values)];
        EXPECT_EQ(first->SetParameter("0", value), AAX_SUCCESS);
        EXPECT_EQ(second->SetParameter("1", value), AAX_SUCCESS);
        ASSERT_TRUE(SaveChunks(first->Parameters(), state, error)) << "save " << saves << ": " << error;
        ASSERT_TRUE(SaveChunks(second->Parameters(), state, error)) << "save " << saves << ": " << error;
        if (saves % 16 == 0)
            ASSERT_TRUE(RestoreChunks(first->Parameters(), state, error)) << error;
        first->Idle();
        second->Idle();
        ++saves;
    }
    EXPECT_GE(saves, 100);
    EXPECT_GE(renderFirst.Blocks(), 100);
    EXPECT_GE(renderSecond.Blocks(), 100);
}

// Halvion V3 as JUCE made it; its own code is not instrumented, the bridge's is.
TEST(HostBridgeModuleThreadsJuce, TheVst3KindRendersWhileStatesLoadAndParametersChange)
{
    RenderWhileStatesLoadAndParametersChange({"vst3", HOSTBRIDGE_VST3_MODULE, HALVION_VST3_MODULE});
}

TEST(HostBridgeModuleThreadsJuce, TheVst3KindSavesWhileItRendersAndParametersChange)
{
    SaveWhileRenderingAndParametersChange({"vst3", HOSTBRIDGE_VST3_MODULE, HALVION_VST3_MODULE});
}

TEST(HostBridgeModuleThreads, TheVst2KindRendersWhileStatesLoadAndParametersChange)
{
    RenderWhileStatesLoadAndParametersChange({"vst", HOSTBRIDGE_VST_MODULE, HALVION_VST2_MODULE});
}

TEST(HostBridgeModuleThreads, TheVst2KindSavesWhileItRendersAndParametersChange)
{
    SaveWhileRenderingAndParametersChange({"vst", HOSTBRIDGE_VST_MODULE, HALVION_VST2_MODULE});
}

} // namespace

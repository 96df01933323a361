// Two instances of each hostbridge module, over Halvion V3 of that kind (the VST 3 one made with JUCE, the
// VST 2 one on our own header), render on two threads while the main thread loads their state and changes
// a parameter. Under ThreadSanitizer this shows that the hand-over between the threads is sound, down to
// the hosted plug-in's SetState, that a save made meanwhile keeps the state it sized, and that two threads
// may save one instance at once.
#include "InstalledBridge.h"

#include "ChunkStore.h"
#include "GuardedChunkRecord.h"

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>
#include <vector>

namespace {

using namespace HostBridgeTesting;
using Vantrel::AAXHost::GuardedChunkRecord;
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

// Two threads save one instance at once, each as an AAX host does (a size query, then a copy into a record
// of that size), while it renders and the main thread changes its parameters. Every save succeeds, keeps
// within its record, and is a state that the plug-in takes back.
void SaveFromTwoThreadsWhileParametersChange(const Kind& kind)
{
    InstalledBridge bridge(kind);
    EffectInstance* instance = bridge.AddInstance();
    EffectInstance* other = bridge.AddInstance();
    ASSERT_TRUE(instance != nullptr && other != nullptr);
    AAX_IACFEffectParameters& parameters = instance->Parameters();
    int32_t chunks = 0;
    AAX_CTypeID stateID = 0;
    ASSERT_EQ(parameters.GetNumberOfChunks(&chunks), AAX_SUCCESS);
    ASSERT_EQ(parameters.GetChunkIDFromIndex(chunks - 1, &stateID), AAX_SUCCESS);

    RenderThread render(*instance);
    constexpr int kSaves = 300;
    std::array<SavedChunk, 2> last;
    const auto saveOften = [&](SavedChunk& saved) {
        for (int i = 0; i < kSaves; ++i) {
            uint32_t size = 0;
            ASSERT_EQ(parameters.GetChunkSize(stateID, &size), AAX_SUCCESS) << "save " << i;
            GuardedChunkRecord record(size);
            ASSERT_EQ(parameters.GetChunk(stateID, record.Record()), AAX_SUCCESS) << "save " << i;
            ASSERT_TRUE(record.GuardsIntact()) << "save " << i;
            const int32_t written = record.Record()->fSize;
            ASSERT_TRUE(written >= 0 && uint32_t(written) <= size) << "save " << i << ": " << written << " of " << size;
            saved = {stateID, std::vector<char>(record.Record()->fData, record.Record()->fData + written)};
        }
    };
    std::atomic<int> saving{2};
    const auto saver = [&](SavedChunk& saved) {
        saveOften(saved);
        --saving;
    };
    std::thread first(saver, std::ref(last[0])), second(saver, std::ref(last[1]));
    // Values whose decimal texts differ in length.
    const double values[] = {0.5, 0.123456789, 0.25, 0.987654321, 0.0, 0.3};
    for (size_t change = 0; saving.load() > 0; ++change) {
        EXPECT_EQ(instance->SetParameter("0", values[change % std::size(values)]), AAX_SUCCESS);
        instance->Idle();
    }
    first.join();
    second.join();
    std::string error;
    for (const SavedChunk& saved : last)
        EXPECT_TRUE(RestoreChunks(other->Parameters(), {saved}, error)) << error;
}

// The threads of this process.
long ThreadCount()
{
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return std::distance(begin(tasks), end(tasks));
}

// Many instances saved in rounds, each save a size query and a copy: the states the queries keep are
// dropped by one timer of the process, not by a thread of each instance or of each save.
void SaveManyInstancesInRounds(const Kind& kind)
{
    InstalledBridge bridge(kind);
    constexpr int kInstances = 32;
    std::vector<EffectInstance*> instances;
    for (int i = 0; i < kInstances; ++i) {
        instances.push_back(bridge.AddInstance());
        ASSERT_NE(instances.back(), nullptr);
    }
    std::vector<SavedChunk> state;
    std::string error;
    ASSERT_TRUE(SaveChunks(instances.front()->Parameters(), state, error)) << error;
    const long threads = ThreadCount();
    for (int round = 0; round < 3; ++round) {
        for (EffectInstance* instance : instances)
            ASSERT_TRUE(SaveChunks(instance->Parameters(), state, error)) << error;
        EXPECT_EQ(ThreadCount(), threads) << "after round " << round << " of saves of " << kInstances << " instances";
    }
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

TEST(HostBridgeModuleThreadsJuce, TheVst3KindSavesFromTwoThreadsAtOnce)
{
    SaveFromTwoThreadsWhileParametersChange({"vst3", HOSTBRIDGE_VST3_MODULE, HALVION_VST3_MODULE});
}

TEST(HostBridgeModuleThreadsJuce, TheVst3KindSavesManyInstancesWithoutAThreadOfEach)
{
    SaveManyInstancesInRounds({"vst3", HOSTBRIDGE_VST3_MODULE, HALVION_VST3_MODULE});
}

TEST(HostBridgeModuleThreads, TheVst2KindRendersWhileStatesLoadAndParametersChange)
{
    RenderWhileStatesLoadAndParametersChange({"vst", HOSTBRIDGE_VST_MODULE, HALVION_VST2_MODULE});
}

TEST(HostBridgeModuleThreads, TheVst2KindSavesWhileItRendersAndParametersChange)
{
    SaveWhileRenderingAndParametersChange({"vst", HOSTBRIDGE_VST_MODULE, HALVION_VST2_MODULE});
}

TEST(HostBridgeModuleThreads, TheVst2KindSavesManyInstancesWithoutAThreadOfEach)
{
    SaveManyInstancesInRounds({"vst", HOSTBRIDGE_VST_MODULE, HALVION_VST2_MODULE});
}

TEST(HostBridgeModuleThreads, TheVst2KindSavesFromTwoThreadsAtOnce)
{
    SaveFromTwoThreadsWhileParametersChange({"vst", HOSTBRIDGE_VST_MODULE, HALVION_VST2_MODULE});
}

} // namespace

// Two instances of each hostbridge module, over Halvion V3 of that kind (the VST 3 one made with JUCE, the
// VST 2 one on our own header), render on two threads while the main thread loads their state and changes
// a parameter. Under ThreadSanitizer this shows that the hand-over between the threads is sound, down to
// the hosted plug-in's SetState, that a save made meanwhile keeps the state it sized, and that two threads
// may save one instance at once. Over the test instruments: the thread that drops the states that size
// queries keep ends with the last instance, and at the process's exit.
#include "InstalledBridge.h"

#include "ChunkStore.h"
#include "GuardedChunkRecord.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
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

// Whether the thread whose /proc/self/task entry that is runs, and has not begun to exit: a thread that
// a join has waited for may still be listed for a moment, exiting.
bool Runs(const std::filesystem::path& task)
{
    constexpr unsigned long kExiting = 0x4; // the kernel's PF_EXITING
    std::ifstream file(task / "stat");
    std::string stat;
    std::getline(file, stat);
    const auto name = stat.rfind(')');
    if (name == std::string::npos)
        return false; // gone meanwhile
    std::istringstream fields(stat.substr(name + 1));
    std::string state;
    long ppid = 0, group = 0, session = 0, terminal = 0, terminalGroup = 0;
    unsigned long flags = 0;
    fields >> state >> ppid >> group >> session >> terminal >> terminalGroup >> flags;
    return fields && (flags & kExiting) == 0;
}

// The ids of this process's running threads.
std::set<std::string> RunningThreads()
{
    std::set<std::string> threads;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (Runs(task.path()))
            threads.insert(task.path().filename().string());
    }
    return threads;
}

long ThreadCount()
{
    return static_cast<long>(RunningThreads().size());
}

AAX_CTypeID StateChunkId(EffectInstance& instance)
{
    int32_t chunks = 0;
    AAX_CTypeID id = 0;
    EXPECT_EQ(instance.Parameters().GetNumberOfChunks(&chunks), AAX_SUCCESS);
    EXPECT_EQ(instance.Parameters().GetChunkIDFromIndex(chunks - 1, &id), AAX_SUCCESS);
    return id;
}

// A size query keeps the state it read, and the process's state timer runs a thread to drop it. What the
// query started: the ids of the threads that run now and did not before.
std::vector<std::string> KeepAState(EffectInstance& instance)
{
    const std::set<std::string> before = RunningThreads();
    uint32_t size = 0;
    EXPECT_EQ(instance.Parameters().GetChunkSize(StateChunkId(instance), &size), AAX_SUCCESS);
    std::vector<std::string> started;
    std::ranges::set_difference(RunningThreads(), before, std::back_inserter(started));
    return started;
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

// Each kind over its own test instrument, which starts no thread.
const Kind kTestInstrumentKinds[] = {{"vst3", HOSTBRIDGE_VST3_MODULE, SCRIPTED_SYNTH_MODULE},
                                     {"vst", HOSTBRIDGE_VST_MODULE, VST2_TEST_INSTRUMENT}};

// The state timer's thread, started by a size query, ends with the last instance, and the module unloads
// leaving the process with the threads it had before it was loaded.
TEST(HostBridgeModuleThreads, TheStateTimersThreadEndsWithTheLastInstance)
{
    // A sanitizer's runtime starts a thread of its own, for good, with the first thread the process makes.
    std::thread([] {}).join();
    for (const Kind& kind : kTestInstrumentKinds) {
        SCOPED_TRACE(kind.name);
        InstalledBridge bridge(kind);
        const long before = ThreadCount();
        EffectInstance* instance = bridge.AddInstance();
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(KeepAState(*instance).size(), 1u) << "the timer's thread";
        bridge.EndInstances();
        EXPECT_EQ(ThreadCount(), before) << "once the last instance has ended";
        bridge.UnloadBridge();
        void* bridgeLeft = dlopen(kind.bridge, RTLD_LAZY | RTLD_NOLOAD);
        EXPECT_EQ(bridgeLeft, nullptr) << "the bridge module is unloaded";
        if (bridgeLeft != nullptr)
            dlclose(bridgeLeft);
        EXPECT_EQ(ThreadCount(), before) << "once the module is unloaded";
    }
}

// A host that exits with an instance whose size query kept a state: the state timer's thread is joined when
// the bridge's static objects go at exit, before the process ends it.
std::string gTimerThread;
std::filesystem::path gProgramFiles;

void ReportTheTimerThreadAtExit()
{
    std::error_code ignored;
    std::filesystem::remove_all(gProgramFiles, ignored);
    if (gTimerThread.empty()) {
        std::fprintf(stderr, "no state was kept by a thread of the timer's own\n");
        std::_Exit(2);
    }
    const bool runs = Runs(std::filesystem::path("/proc/self/task") / gTimerThread);
    std::fprintf(stderr, runs ? "the timer's thread still runs\n" : "the timer's thread has ended\n");
    std::_Exit(runs ? 1 : 0);
}

[[noreturn]] void ExitWithAStateKept(const Kind& kind)
{
    // Registered before the bridge loads, so called after its static objects went.
    std::atexit(ReportTheTimerThreadAtExit);
    auto* bridge = new InstalledBridge(kind); // the process exits with it, its instance and its state
    gProgramFiles = std::getenv("VANTREL_PROGRAMFILES_X64_DIR");
    if (EffectInstance* instance = bridge->AddInstance()) {
        const std::vector<std::string> started = KeepAState(*instance);
        if (started.size() == 1)
            gTimerThread = started.front();
    }
    std::exit(0);
}

TEST(HostBridgeModuleThreads, TheStateTimersThreadIsJoinedAtExit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Kind& kind : kTestInstrumentKinds) {
        SCOPED_TRACE(kind.name);
        EXPECT_EXIT(ExitWithAStateKept(kind), testing::ExitedWithCode(0), "the timer's thread has ended");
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

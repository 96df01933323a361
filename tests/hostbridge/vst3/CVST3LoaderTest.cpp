// The loader against an in-process plug-in: lifecycle and call order, buses and restarts, long blocks,
// and parameter changes in both directions, also from the plug-in's own thread.
#include "CVST3Loader.h"
#include "FakePlugin.h"
#include "HeldProducer.h"
#include "RecordingOwner.h"
#include "platform/ThreadId.h"
#include "support/LogTestSupport.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace FakeVst3;

constexpr int32 kBlock = 128;

// One plug-in instance under a loader, with the AAX channel arrays of a render context.
struct LoaderFixture {
    explicit LoaderFixture(FakePluginConfig config, float rate = 48000.0f)
        : controller(rate), owner(&controller), factory(std::move(config), record)
    {
        for (int c = 0; c < 2; ++c)
            inputPointers[c] = inputs[c].data();
        for (int c = 0; c < 34; ++c)
            outputPointers[c] = outputs[c].data();
        PClassInfo info{};
        factory.getClassInfo(0, &info);
        factory.addRef(); // the reference the VST 3 host takes, which the loader gives back
        loader = std::make_unique<CVST3Loader>(&factory, info, &owner);
    }

    bool Block(int32 samples = kBlock)
    {
        CVST3Loader::RenderScope scope(*loader);
        if (!scope.Entered())
            return false;
        loader->AssignBusBuffers(inputPointers.data(), 2, outputPointers.data(), 34);
        return loader->ProcessBlock(samples);
    }

    FixedRateController controller;
    RecordingOwner owner;
    FakePluginRecord record;
    FakeFactory factory;
    std::unique_ptr<CVST3Loader> loader;
    std::array<std::array<float, 2048>, 2> inputs{};
    std::array<std::array<float, 2048>, 34> outputs{};
    std::array<float*, 2> inputPointers{};
    std::array<float*, 34> outputPointers{};
};

FakePluginConfig WithParameters(int count)
{
    FakePluginConfig config;
    for (int i = 0; i < count; ++i)
        config.parameters.push_back({static_cast<ParamID>(i), u"P" + std::u16string(1, char16_t('0' + i))});
    return config;
}

struct LifecycleCase {
    const char* name;
    bool singleObject;
    bool hasController;
    bool failInitialize;
};

class LoaderLifecycle : public testing::TestWithParam<LifecycleCase> {};

TEST_P(LoaderLifecycle, FollowsTheVst3CallOrderFromCreationToEnd)
{
    const LifecycleCase& c = GetParam();
    FakePluginConfig config = WithParameters(2);
    config.singleObject = c.singleObject;
    config.hasController = c.hasController;
    config.failInitialize = c.failInitialize;
    LoaderFixture f(config);
    const FakePluginRecord& r = f.record;
    const bool usable = !c.failInitialize;
    EXPECT_EQ(f.loader->IsUsable(), usable);
    EXPECT_EQ(f.loader->setupProcessing(), usable);
    EXPECT_EQ(f.Block(), usable);
    f.Block();

    EXPECT_EQ(r.Count("initialize"), 1);
    EXPECT_EQ(r.Count("controller initialize"), c.hasController && !c.singleObject && usable ? 1 : 0)
        << "a single object is initialized once";
    if (usable) {
        // Both ways, also when processor and controller are one object.
        EXPECT_EQ(r.Count(c.singleObject ? "connect self" : "connect"), c.hasController ? 2 : 0);
        EXPECT_EQ(r.componentStateGiven, c.hasController ? "component" : "");
        EXPECT_DOUBLE_EQ(r.setup.sampleRate, 48000.0);
        EXPECT_EQ(r.setup.maxSamplesPerBlock, CVST3Loader::kMaxSamplesPerBlock);
        // Buses while inactive, then the setup, then activation, then processing.
        EXPECT_LT(r.IndexOf("activateBus audio out 0 on"), r.IndexOf("setupProcessing"));
        EXPECT_LT(r.IndexOf("setupProcessing"), r.IndexOf("setActive true"));
        EXPECT_LT(r.IndexOf("setActive true"), r.IndexOf("setProcessing true"));
        EXPECT_EQ(r.Count("setProcessing true"), 1);
        ASSERT_EQ(r.blocks.size(), 2u);
        EXPECT_TRUE(r.blocks[0].active);
    } else {
        EXPECT_EQ(r.IndexOf("setupProcessing"), -1);
        EXPECT_EQ(r.IndexOf("setActive true"), -1);
        EXPECT_TRUE(r.blocks.empty()) << "a plug-in that failed to start gets no block";
    }

    f.loader.reset();
    EXPECT_EQ(r.Count("terminate"), 1) << "terminated also after a failed initialize";
    if (usable) {
        EXPECT_LT(r.IndexOf("setProcessing false"), r.IndexOf("setActive false"));
        EXPECT_LT(r.IndexOf("setActive false"), r.IndexOf("terminate"));
    }
    if (c.hasController && usable) {
        EXPECT_LT(r.IndexOf("disconnect"), r.IndexOf("setComponentHandler null"));
        EXPECT_LT(r.IndexOf("setComponentHandler null"), r.IndexOf("terminate"));
    }
    EXPECT_EQ(r.liveObjects.load(), 0) << "every reference released";
    EXPECT_EQ(f.factory.RefCount(), 1) << "the host's extra factory reference given back";
}

INSTANTIATE_TEST_SUITE_P(Variants, LoaderLifecycle,
                         testing::Values(LifecycleCase{"SeparateController", false, true, false},
                                         LifecycleCase{"SingleObject", true, true, false},
                                         LifecycleCase{"NoController", false, false, false},
                                         LifecycleCase{"FailingInitialize", false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A class that makes a component but no audio processor is refused: never set up for processing, no block,
// whatever of it was initialized is terminated, and every object it made is released.
TEST(Loader, AComponentWithoutAProcessorIsRefused)
{
    FakePluginConfig config = WithParameters(2);
    config.hasProcessor = false;
    LoaderFixture f(config);
    const FakePluginRecord& r = f.record;
    EXPECT_FALSE(f.loader->IsUsable());
    EXPECT_FALSE(f.loader->setupProcessing());
    EXPECT_FALSE(f.Block());
    for (const char* call : {"activateBus audio out 0 on", "setupProcessing", "setActive true", "setProcessing true"})
        EXPECT_EQ(r.IndexOf(call), -1) << call;
    EXPECT_TRUE(r.blocks.empty());

    f.loader.reset();
    EXPECT_EQ(r.Count("terminate"), r.Count("initialize")) << "whatever was initialized is terminated";
    EXPECT_EQ(r.liveObjects.load(), 0) << "every reference released";
    EXPECT_EQ(f.factory.RefCount(), 1) << "the host's extra factory reference given back";
}

TEST(Loader, OnlyMainBusesTakeChannelsAndSurplusChannelsGetScratch)
{
    FakePluginConfig config;
    config.audioInputs = {BusSpec{4}, BusSpec{2, kAux}};
    config.audioOutputs = {BusSpec{2}, BusSpec{2, kAux, BusInfo::kDefaultActive}};
    LoaderFixture f(config);
    f.loader->setupProcessing();
    ASSERT_TRUE(f.Block());
    const auto& r = f.record;
    EXPECT_EQ(r.Count("activateBus audio out 1 off"), 1) << "a default-active aux bus is switched off";
    EXPECT_EQ(r.Count("activateBus audio in 1 on"), 0);
    ASSERT_EQ(r.blocks.size(), 1u);
    EXPECT_EQ(r.blocks[0].firstInputSilence, 0u) << "an active main input keeps its silence flags";
    EXPECT_EQ(r.blocks[0].outputChannels, 2) << "the aux output has no channels";
    EXPECT_EQ(f.loader->FedOutputChannels(), 2);
    EXPECT_EQ(f.outputs[0][kBlock - 1], FakePlugin::kOutputValue);
    EXPECT_EQ(f.outputs[2][0], 0.0f) << "channel 2 belongs to no bus";
}

TEST(Loader, LongBlocksArePiecesOfTheSetUpSizeWithEventsAndPointsMoved)
{
    LoaderFixture f(WithParameters(2));
    f.loader->setupProcessing();
    Event note{};
    note.type = Event::kNoteOnEvent;
    note.sampleOffset = 10;
    f.loader->InputEvents()->addEvent(note);
    note.sampleOffset = 600;
    f.loader->InputEvents()->addEvent(note);
    int32 index = 0;
    f.loader->InputChanges().addParameterData(1, index)->addPoint(700, 0.7, index);
    f.loader->AddParameterChange(0, 0.3, 0);
    ASSERT_TRUE(f.Block(1000));

    const auto& blocks = f.record.blocks;
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].numSamples, 256);
    EXPECT_EQ(blocks[3].numSamples, 1000 - 3 * 256);
    ASSERT_EQ(blocks[0].events.size(), 1u);
    EXPECT_EQ(blocks[0].events[0].sampleOffset, 10);
    ASSERT_EQ(blocks[2].events.size(), 1u);
    EXPECT_EQ(blocks[2].events[0].sampleOffset, 600 - 512);
    EXPECT_TRUE(blocks[1].events.empty());
    ASSERT_EQ(blocks[0].points.size(), 1u);
    EXPECT_EQ(blocks[0].points[0].id, 0u) << "the main thread's change in the first piece";
    ASSERT_EQ(blocks[2].points.size(), 1u);
    EXPECT_EQ(blocks[2].points[0].offset, 700 - 512);
    for (int s : {0, 255, 256, 999})
        EXPECT_EQ(f.outputs[1][s], FakePlugin::kOutputValue) << "sample " << s;

    ASSERT_TRUE(f.Block(64));
    EXPECT_TRUE(f.record.blocks.back().events.empty()) << "the block's lists are emptied";
    EXPECT_TRUE(f.record.blocks.back().points.empty());
}

TEST(Loader, ParameterChangesCrossInBothDirections)
{
    FakePluginConfig config = WithParameters(4);
    config.outputChanges = {{2, 0.125}};
    LoaderFixture f(config);
    f.loader->setupProcessing();
    ASSERT_NE(f.loader->Controller(), nullptr);
    IComponentHandler* handler = static_cast<FakePlugin*>(f.loader->Controller())->Handler();
    ASSERT_NE(handler, nullptr);

    handler->beginEdit(3);
    handler->performEdit(3, 0.75);
    handler->endEdit(3);
    ASSERT_EQ(f.owner.edits.size(), 3u);
    EXPECT_EQ(f.owner.edits[0].what, "touch");
    EXPECT_EQ(f.owner.edits[1].id, "3");
    EXPECT_DOUBLE_EQ(f.owner.edits[1].value, 0.75);
    EXPECT_EQ(f.owner.edits[2].what, "release");

    ASSERT_TRUE(f.Block());
    ASSERT_EQ(f.record.blocks[0].points.size(), 1u);
    EXPECT_EQ(f.record.blocks[0].points[0].id, 3u);
    EXPECT_DOUBLE_EQ(f.record.blocks[0].points[0].value, 0.75);

    EXPECT_EQ(f.record.controllerValues.count(2), 0u) << "output changes wait for the main thread";
    f.loader->PassReportedChanges();
    EXPECT_DOUBLE_EQ(f.record.controllerValues.at(2), 0.125);
}

// More blocks than the transfer holds report values of a parameter that was edited before them, and only then
// does the main thread take them: the value of the last block reaches the controller, not one from before the
// transfer filled.
TEST(Loader, TheLastOfMoreOutputValuesThanTheTransferHoldsReachesTheController)
{
    FakePluginConfig config = WithParameters(4);
    config.outputChanges = {{2, 0.0}};
    LoaderFixture f(config);
    f.loader->setupProcessing();
    IComponentHandler* handler = static_cast<FakePlugin*>(f.loader->Controller())->Handler();
    ASSERT_NE(handler, nullptr);
    handler->performEdit(2, 0.5);
    constexpr int kBlocks = ParameterChangeTransfer::kMinimumRoom + 100;
    for (int block = 1; block <= kBlocks; ++block) {
        f.factory.Config().outputChanges = {{2, block / 1000.0}};
        ASSERT_TRUE(f.Block());
    }
    f.loader->PassReportedChanges();
    EXPECT_DOUBLE_EQ(f.record.controllerValues.at(2), kBlocks / 1000.0);
}

// A plug-in that edits one parameter from a thread of its own without pause and another from inside each
// process call, while the main thread forwards changes of a third parameter and the render thread processes
// blocks: each main-thread change reaches the processor once, with its own id, value and place; each edit
// from inside a block reaches the next block, none lost; the render thread never waits for another thread.
// The main thread adds a block's worth of changes at a time, one per sample offset, so that none takes
// another's place in its block, and the render thread plays a block whenever the main thread has added.
TEST(Loader, EditsFromThePlugInsThreadLoseAndTearNoMainThreadChange)
{
    constexpr int kMainChanges = 3000;
    constexpr int kStopped = -1;
    // The main thread's values lie at or above 0.5 and the plug-in's below, so that a torn change shows.
    const auto mainValue = [](int k) { return 0.5 + k / (2.0 * (kMainChanges + 1)); };
    const auto blockEditValue = [](int n) { return n / 1e6; };
    LoaderFixture f(WithParameters(3));
    f.loader->setupProcessing();
    IComponentHandler* handler = static_cast<FakePlugin*>(f.loader->Controller())->Handler();
    ASSERT_NE(handler, nullptr);
    int blockEdits = 0; // render thread only
    f.factory.Config().duringProcess = [&] { handler->performEdit(2, blockEditValue(++blockEdits)); };

    HeldProducer waits; // holds nothing: notes who waited
    std::atomic<bool> stop{false};
    // How many changes the main thread has added (kStopped at the end), and how many of them the last ended
    // block could see.
    std::atomic<int> added{0};
    std::atomic<int> seenByABlock{0};
    std::thread plugIn([&] {
        for (int i = 0; !stop.load(); ++i)
            handler->performEdit(0, (i % 1000) / 2000.0);
    });
    bool renderWaited = true;
    std::thread render([&] {
        for (int seen = 0; (added.wait(seen), seen = added.load()) != kStopped;) {
            f.Block();
            seenByABlock.store(seen);
            seenByABlock.notify_all();
        }
        renderWaited = waits.Waited(std::this_thread::get_id());
    });
    for (int k = 1; k <= kMainChanges; ++k) {
        f.loader->AddParameterChange(1, mainValue(k), (k - 1) % kBlock);
        added.store(k);
        added.notify_all();
        if (k % kBlock != 0 && k != kMainChanges)
            continue;
        for (int seen = seenByABlock.load(); seen < k; seen = seenByABlock.load())
            seenByABlock.wait(seen);
    }
    added.store(kStopped);
    added.notify_all();
    render.join();
    stop = true;
    plugIn.join();

    std::map<ParamValue, int> arrivals;
    std::vector<ParamValue> mainValues;
    std::vector<ParamValue> fromBlocks;
    int torn = 0;
    for (const Block& block : f.record.blocks) {
        for (const ParameterPoint& point : block.points) {
            if (point.id > 2 || (point.id == 1) != (point.value >= 0.5))
                ++torn;
            else if (point.id == 1)
                mainValues.push_back(point.value);
            else if (point.id == 2)
                fromBlocks.push_back(point.value);
        }
    }
    for (ParamValue value : mainValues)
        ++arrivals[value];
    int lost = 0;
    int repeated = 0;
    for (int k = 1; k <= kMainChanges; ++k) {
        const auto found = arrivals.find(mainValue(k));
        lost += found == arrivals.end() ? 1 : 0;
        repeated += found != arrivals.end() && found->second > 1 ? 1 : 0;
    }
    EXPECT_EQ(lost, 0) << "main-thread changes that never reached the processor";
    EXPECT_EQ(torn, 0) << "changes with another parameter's value or an unknown id";
    EXPECT_EQ(repeated, 0) << "main-thread changes that reached the processor more than once";
    EXPECT_TRUE(std::is_sorted(mainValues.begin(), mainValues.end())) << "main-thread changes out of order";
    std::vector<ParamValue> expectedFromBlocks;
    for (int n = 1; n < blockEdits; ++n)
        expectedFromBlocks.push_back(blockEditValue(n));
    EXPECT_EQ(fromBlocks, expectedFromBlocks) << "edits from inside a block, each in the next block";
    EXPECT_FALSE(renderWaited) << "the render thread waited for the plug-in's thread";
}

// A plug-in edits from inside its process call while an edit from its own thread is held half-way, holding
// the lock that other threads' edits take: the blocks go on without waiting for that thread, and each edit
// from inside a block reaches the processor in the next block, once and in order.
TEST(Loader, EditsFromInsideTheBlockNeverWaitForThePlugInsOtherThreads)
{
    LoaderFixture f(WithParameters(2));
    f.loader->setupProcessing();
    IComponentHandler* handler = static_cast<FakePlugin*>(f.loader->Controller())->Handler();
    ASSERT_NE(handler, nullptr);
    int blockEdits = 0;
    f.factory.Config().duringProcess = [&] { handler->performEdit(0, ++blockEdits / 100.0); };

    HeldProducer hold;
    hold.Arm(HeldProducer::At::Numbered, 1);
    std::thread plugIn([&] { handler->performEdit(1, 0.5); });
    hold.WaitUntilHeld();
    bool renderWaited = true;
    std::thread render([&] {
        for (int i = 0; i < 3; ++i)
            f.Block();
        renderWaited = hold.Waited(std::this_thread::get_id());
    });
    render.join();
    hold.Release();
    plugIn.join();
    std::thread([&] { f.Block(); }).join();

    EXPECT_FALSE(renderWaited) << "the render thread waited for the plug-in's other thread";
    ASSERT_EQ(f.record.blocks.size(), 4u);
    for (size_t b = 0; b < 4; ++b) {
        std::vector<ParamValue> edits;
        for (const ParameterPoint& point : f.record.blocks[b].points)
            if (point.id == 0)
                edits.push_back(point.value);
        EXPECT_EQ(edits, b == 0 ? std::vector<ParamValue>{} : std::vector<ParamValue>{static_cast<double>(b) / 100.0})
            << "block " << b;
    }
    const auto& last = f.record.blocks.back().points;
    EXPECT_TRUE(std::any_of(last.begin(), last.end(), [](const auto& p) { return p.id == 1 && p.value == 0.5; }))
        << "the held edit arrives once it is stored";
}

// The main thread is held inside its add, its change numbered but not stored yet, while the plug-in edits
// the same parameter from inside a block: the block's thread adds to a side of its own, so both changes
// reach the next block, each at its offset.
TEST(Loader, AnEditFromInsideTheBlockNeverSharesTheMainThreadsSide)
{
    LoaderFixture f(WithParameters(2)); // made on this thread: the main one
    f.loader->setupProcessing();
    IComponentHandler* handler = static_cast<FakePlugin*>(f.loader->Controller())->Handler();
    ASSERT_NE(handler, nullptr);
    bool editNext = true; // render threads only, one after the other
    f.factory.Config().duringProcess = [&] {
        if (std::exchange(editNext, false))
            handler->performEdit(0, 0.75);
    };
    HeldProducer hold;
    hold.Arm(HeldProducer::At::Numbered, 0);
    std::thread render([&] {
        hold.WaitUntilHeld();
        f.Block();
        hold.Release();
    });
    f.loader->AddParameterChange(0, 0.25, 7);
    render.join();
    std::thread([&] { f.Block(); }).join();

    ASSERT_EQ(f.record.blocks.size(), 2u);
    std::vector<std::pair<int32, ParamValue>> points;
    for (const ParameterPoint& point : f.record.blocks[1].points)
        if (point.id == 0)
            points.emplace_back(point.offset, point.value);
    EXPECT_EQ(points, (std::vector<std::pair<int32, ParamValue>>{{0, 0.75}, {7, 0.25}}));
}

// Changes of a parameter the plug-in did not present, from inside a block and from the main thread: dropped,
// and told in one log line, by the main thread for the block's thread, which never logs.
TEST(Loader, ChangesOfParametersThePlugInDidNotPresentAreDroppedAndToldOnce)
{
    Vantrel::Testing::LogCapture log("bundle warning\n");
    LoaderFixture f(WithParameters(2));
    f.loader->setupProcessing();
    IComponentHandler* handler = static_cast<FakePlugin*>(f.loader->Controller())->Handler();
    ASSERT_NE(handler, nullptr);
    f.factory.Config().duringProcess = [&] {
        handler->performEdit(5, 0.5);
        handler->performEdit(1, 0.5);
    };
    ASSERT_TRUE(f.Block());
    f.loader->PassReportedChanges();
    f.loader->AddParameterChange(9, 0.5, 0);
    ASSERT_TRUE(f.Block());

    const auto& points = f.record.blocks[1].points;
    EXPECT_TRUE(std::any_of(points.begin(), points.end(), [](const auto& p) { return p.id == 1; }));
    EXPECT_TRUE(std::none_of(points.begin(), points.end(), [](const auto& p) { return p.id == 5 || p.id == 9; }));
    f.loader.reset();
    const std::string text = log.Text();
    EXPECT_EQ(Vantrel::Testing::CountOf(text, "parameters the plug-in presented"), 1u) << text;
    EXPECT_NE(text.find("Parameter id 5 is not among the 2"), std::string::npos) << text;
}

// The thread that wrote each log line holding `part`: the field after the line's time.
std::vector<uint32_t> WritersOfLines(const std::string& text, const std::string& part)
{
    std::vector<uint32_t> writers;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto field = line.find(" | ");
        if (line.rfind("[LOG] ", 0) == 0 && field != std::string::npos && line.find(part) != std::string::npos)
            writers.push_back(static_cast<uint32_t>(std::stoul(line.substr(field + 3))));
    }
    return writers;
}

// A plug-in edits a parameter it did not present from inside a block on a render thread of its own: the
// block's thread never logs, so the line that tells the drop is the main thread's, at its wakeup.
TEST(Loader, AChangeDroppedInsideABlockIsToldByTheMainThreadNotTheBlocks)
{
    using Vantrel::Platform::CurrentThreadId;
    Vantrel::Testing::LogCapture log("bundle warning\n");
    LoaderFixture f(WithParameters(2));
    f.loader->setupProcessing();
    IComponentHandler* handler = static_cast<FakePlugin*>(f.loader->Controller())->Handler();
    ASSERT_NE(handler, nullptr);
    uint32_t renderThread = 0;
    f.factory.Config().duringProcess = [&] {
        renderThread = CurrentThreadId();
        handler->performEdit(5, 0.5);
    };
    bool played = false;
    std::thread([&] { played = f.Block(); }).join();
    ASSERT_TRUE(played);
    ASSERT_NE(renderThread, CurrentThreadId());
    f.loader->PassReportedChanges();

    const std::string text = log.Text();
    EXPECT_EQ(WritersOfLines(text, "Parameter id 5 is not among the 2"), std::vector<uint32_t>{CurrentThreadId()})
        << "block's thread " << renderThread << ":\n" << text;
    const std::vector<uint32_t> writers = WritersOfLines(text, "");
    EXPECT_EQ(std::count(writers.begin(), writers.end(), renderThread), 0) << "no line of the block's thread";
}

// A plug-in that reports far more parameters than it has: the tables are made for no more than the cap,
// the log says so, and the parameters it has take their changes.
struct ReportedCountCase {
    const char* name;
    int32 reported;
};

class ReportedParameterCount : public testing::TestWithParam<ReportedCountCase> {};

TEST_P(ReportedParameterCount, AtMostTheCapIsHostedAndTheLogSaysSo)
{
    Vantrel::Testing::LogCapture log("bundle error\n");
    FakePluginConfig config = WithParameters(2);
    config.reportedParameterCount = GetParam().reported;
    LoaderFixture f(config);
    EXPECT_EQ(f.loader->ParameterCount(), CVST3Loader::kMaxParameters);
    f.loader->setupProcessing();
    f.loader->AddParameterChange(1, 0.25, 3);
    ASSERT_TRUE(f.Block());
    ASSERT_EQ(f.record.blocks.size(), 1u);
    const auto& points = f.record.blocks[0].points;
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].id, 1u);
    EXPECT_EQ(points[0].offset, 3);
    EXPECT_EQ(points[0].value, 0.25);
    f.loader.reset();
    const std::string text = log.Text();
    EXPECT_NE(text.find("The plug-in presents " + std::to_string(GetParam().reported) +
                        " parameters: only the first 65536 are hosted"),
              std::string::npos)
        << text;
}

INSTANTIATE_TEST_SUITE_P(Huge, ReportedParameterCount,
                         testing::Values(ReportedCountCase{"TwoToThe20", 1 << 20},
                                         ReportedCountCase{"Int32Max", std::numeric_limits<int32>::max()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Loader, APlugInWithoutParametersTakesChangesWithoutFault)
{
    LoaderFixture f(WithParameters(0));
    f.loader->setupProcessing();
    for (int i = 0; i < 1000; ++i)
        f.loader->AddParameterChange(static_cast<ParamID>(i % 10), 0.5, 0);
    EXPECT_TRUE(f.Block());
}

TEST(Loader, RestartsAnswerByFlagAndRebuildBusesWhileInactive)
{
    FakePluginConfig config = WithParameters(1);
    config.eventInputs = 0;
    config.midiMapping = true;
    LoaderFixture f(config);
    f.loader->setupProcessing();
    ASSERT_TRUE(f.Block());
    EXPECT_EQ(f.loader->InputEvents(), nullptr);

    f.factory.Config().eventInputs = 1;
    f.factory.Config().controllers[{0, 7}] = 0;
    const size_t before = f.record.calls.size();
    EXPECT_EQ(f.loader->restartComponent(kIoChanged), kResultOk);
    EXPECT_NE(f.loader->InputEvents(), nullptr) << "the new event bus gets its list";
    std::vector<std::string> restart(f.record.calls.begin() + static_cast<long>(before), f.record.calls.end());
    ASSERT_FALSE(restart.empty());
    EXPECT_EQ(restart.front(), "setProcessing false");
    EXPECT_EQ(restart.back(), "setActive true");
    for (const auto& call : restart)
        EXPECT_EQ(call.find("while active"), std::string::npos) << call;
    ASSERT_TRUE(f.Block());
    EXPECT_EQ(f.record.Count("setProcessing true"), 2);

    EXPECT_EQ(f.loader->MidiTables().Controllers(0)->at(7).load(), CMidiMappingTables::kNone);
    EXPECT_EQ(f.loader->restartComponent(kMidiCCAssignmentChanged), kResultOk);
    EXPECT_EQ(f.loader->MidiTables().Controllers(0)->at(7).load(), 0);
    EXPECT_EQ(f.loader->restartComponent(kLatencyChanged), kResultOk);
    EXPECT_EQ(f.loader->restartComponent(kParamValuesChanged), kResultOk);
    EXPECT_EQ(f.loader->restartComponent(kReloadComponent), kResultFalse);
}

TEST(Loader, ProgramChangeTablesComeFromUnitsWithProgramLists)
{
    struct Case {
        bool unitInfo;
        ProgramListID list;
        int32 expectedId;
    };
    for (const Case& c : {Case{true, 5, 1}, Case{true, kNoProgramListId, -1}, Case{false, 5, -1}}) {
        FakePluginConfig config = WithParameters(1);
        config.parameters.push_back({1, u"Program", ParameterInfo::kIsProgramChange | ParameterInfo::kIsList, 4, 0, 1});
        config.unitInfo = c.unitInfo;
        config.programList = c.list;
        LoaderFixture f(config);
        for (int channel : {0, 15}) {
            EXPECT_EQ(f.loader->MidiTables().ProgramChangeParameter(channel), c.expectedId);
            EXPECT_EQ(f.loader->MidiTables().ProgramChangeSteps(channel), c.expectedId < 0 ? 0 : 4);
        }
        EXPECT_EQ(f.loader->MidiTables().Controllers(0), nullptr) << "no MIDI mapping, no tables";
    }
}

TEST(Loader, AnswersAsTheHostApplication)
{
    LoaderFixture f(WithParameters(0));
    Vst::String128 name{};
    EXPECT_EQ(f.loader->getName(name), kResultOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name)), u"Vantrel Host Bridge");

    struct Case {
        FUID cid;
        FUID iid;
        tresult result;
    };
    for (const Case& c : {Case{IMessage::iid, IMessage::iid, kResultTrue},
                          Case{IAttributeList::iid, IAttributeList::iid, kResultTrue},
                          Case{IMessage::iid, IAttributeList::iid, kResultFalse}}) {
        void* object = reinterpret_cast<void*>(1);
        TUID cid;
        TUID iid;
        c.cid.toTUID(cid);
        c.iid.toTUID(iid);
        EXPECT_EQ(f.loader->createInstance(cid, iid, &object), c.result);
        EXPECT_EQ(object != nullptr, c.result == kResultTrue);
        if (object != nullptr)
            static_cast<FUnknown*>(object)->release();
    }
    void* face = nullptr;
    EXPECT_EQ(f.loader->queryInterface(IUnitHandler::iid, &face), kResultOk);
    EXPECT_EQ(f.loader->queryInterface(IEditController::iid, &face), kNoInterface);
    EXPECT_EQ(face, nullptr);
}

TEST(Loader, WithoutAControllerRateTheSetupFallsBackTo44100)
{
    FakePluginRecord record;
    FakeFactory factory(WithParameters(0), record);
    RecordingOwner owner(nullptr);
    PClassInfo info{};
    factory.getClassInfo(0, &info);
    factory.addRef();
    {
        CVST3Loader loader(&factory, info, &owner);
        EXPECT_TRUE(loader.setupProcessing());
    }
    EXPECT_DOUBLE_EQ(record.setup.sampleRate, 44100.0);
}

} // namespace

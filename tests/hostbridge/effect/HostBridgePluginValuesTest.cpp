// Values that the hosted plug-in changes by itself (a program chosen by MIDI, a mapped MIDI controller, a
// preset it loads and then tells of with a restart, a state loaded into it) reach the AAX side: the effect
// object over the real VST 3 host and the scripted synth, with no editor open, and over the VST 2 host for a
// state load. The AAX side takes them as values, not edits: nothing is touched, released or sent back to the
// plug-in, and an edit made meanwhile stays.
#include "CFakeHostVST2.h"
#include "CFakeHostVST3.h"
#include "GuardedChunkRecord.h"
#include "HostBridge_Defines.h"
#include "HostBridge_Parameters.h"
#include "RenderBlock.h"
#include "ScriptedSynthSession.h"
#include "Vst2TestSupport.h"

#include "AAX_IController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Vantrel::AAXHost::GuardedChunkRecord;
using Vantrel::Testing::TestInstrument;
const double kOneOver127 = static_cast<double>(1.0f / 127.0f);

// The AAX host's side: the plug-in's set-value requests wait until it answers them on its main thread;
// touches and releases are counted.
class AnsweringController : public AAX_IController {
public:
    AAX_Result GetSampleRate(float* rate) const override
    {
        *rate = 48000.0f;
        return AAX_SUCCESS;
    }
    AAX_Result PostPacket(AAX_CFieldIndex, const void*, uint32_t) override { return AAX_SUCCESS; }
    AAX_Result PostSetValueRequest(AAX_CParamID id, double value) override
    {
        requests.emplace_back(id, value);
        return AAX_SUCCESS;
    }
    AAX_Result PostTouchRequest(AAX_CParamID) override { return ++gestures, AAX_SUCCESS; }
    AAX_Result PostReleaseRequest(AAX_CParamID) override { return ++gestures, AAX_SUCCESS; }

    std::vector<std::pair<std::string, double>> requests;
    std::vector<std::pair<std::string, double>> answered;
    int gestures = 0;
};

// The effect object over a real host, driven as an AAX host drives it.
class Bridge : public HostBridge_Parameters {
public:
    explicit Bridge(const std::function<std::unique_ptr<IFakeHost>(AAX_CEffectParameters*)>& make)
        : HostBridge_Parameters(make(this))
    {
        Initialize(&controller);
    }

    // The AAX host's idle time: the effect's wakeup, then its answers to every request, those that the
    // answers bring included.
    void Idle()
    {
        TimerWakeup();
        Answer();
    }
    void Answer()
    {
        for (int round = 0; round < 8 && !controller.requests.empty(); ++round)
            for (const auto& [id, value] : std::exchange(controller.requests, {})) {
                controller.answered.emplace_back(id, value);
                UpdateParameterNormalizedValue(id.c_str(), value, AAX_eUpdateSource_Parameter);
            }
        EXPECT_TRUE(controller.requests.empty()) << "the answers settle";
    }
    // A user's edit on the AAX side.
    void Edit(const char* id, double value) { UpdateParameterNormalizedValue(id, value, AAX_eUpdateSource_Parameter); }

    double Value(const char* id) const
    {
        double value = -1.0;
        EXPECT_EQ(GetParameterNormalizedValue(id, &value), AAX_SUCCESS) << id;
        return value;
    }
    // The hosted plug-in's own (its controller's) value.
    double PluginValue(uint32_t index)
    {
        double value = -1.0;
        EXPECT_TRUE(GetFakeHost()->GetParameterValue(index, &value)) << index;
        return value;
    }

    // The chunk of that id, the plug-in's own by default.
    std::vector<char> SaveChunk(AAX_CTypeID id = BuildInfo::cWrapper_ProductID)
    {
        uint32_t size = 0;
        EXPECT_EQ(GetChunkSize(id, &size), AAX_SUCCESS);
        GuardedChunkRecord record(size);
        record.Record()->fSize = static_cast<int32_t>(size);
        EXPECT_EQ(GetChunk(id, record.Record()), AAX_SUCCESS);
        return std::vector<char>(record.Record()->fData, record.Record()->fData + record.Record()->fSize);
    }
    void LoadChunk(const std::vector<char>& data, AAX_CTypeID id = BuildInfo::cWrapper_ProductID)
    {
        GuardedChunkRecord record(static_cast<uint32_t>(data.size()));
        record.Record()->fSize = static_cast<int32_t>(data.size());
        std::copy(data.begin(), data.end(), record.Record()->fData);
        EXPECT_EQ(SetChunk(id, record.Record()), AAX_SUCCESS);
    }
    // Both chunks of a saved state, the AAX side's own first or last.
    void LoadBothChunks(const std::vector<char>& aaxChunk, const std::vector<char>& pluginChunk, bool aaxChunkFirst)
    {
        if (aaxChunkFirst)
            LoadChunk(aaxChunk, AAX_CEffectParameters::kParameterChunkID);
        LoadChunk(pluginChunk);
        if (!aaxChunkFirst)
            LoadChunk(aaxChunk, AAX_CEffectParameters::kParameterChunkID);
    }

    AnsweringController controller;
};

std::unique_ptr<Bridge> OpenVst3()
{
    return std::make_unique<Bridge>([](AAX_CEffectParameters* owner) {
        return std::make_unique<CFakeHostVST3>(owner, ScriptedSynthSession::BundlePath());
    });
}

// One 256-sample block, with these MIDI messages at its start.
void Play(IFakeHost& host, const std::vector<std::vector<unsigned char>>& messages = {})
{
    RenderBlock block(256);
    for (const auto& message : messages)
        block.midi.Add(0, message.at(0), message.at(1), message.size() > 2 ? message[2] : 0);
    host.Process(block.Context());
}

using Values = std::map<std::string, double>;

struct ChangeCase {
    const char* name;
    const char* script;
    // What makes the plug-in change its values by itself, with no editor open.
    std::function<void(Bridge&, ScriptedSynthSession&)> change;
    Values expected;
};

void PrintTo(const ChangeCase& c, std::ostream* out)
{
    *out << c.name;
}

class PluginChangesItsValues : public testing::TestWithParam<ChangeCase> {};

TEST_P(PluginChangesItsValues, TheAaxSideTakesThemAsValuesNotEdits)
{
    const ChangeCase& c = GetParam();
    ScriptedSynthSession synth(c.script);
    auto bridge = OpenVst3();
    c.change(*bridge, synth);
    bridge->TimerWakeup();
    synth.ClearLog();
    bridge->Answer();
    for (const auto& [id, value] : c.expected) {
        EXPECT_NEAR(bridge->Value(id.c_str()), value, 1e-9) << "AAX parameter " << id;
        EXPECT_NEAR(bridge->PluginValue(std::stoul(id)), value, 1e-9) << "the plug-in's own " << id;
    }
    EXPECT_EQ(bridge->controller.gestures, 0) << "no touch, no release";
    // Nothing went back to the plug-in: neither to its controller nor, with the next block, its processor.
    EXPECT_FALSE(synth.Logged("setParamNormalized ")) << synth.Log();
    Play(*bridge->GetFakeHost());
    EXPECT_TRUE(synth.Logged("process samples=256")) << synth.Log();
    EXPECT_FALSE(synth.Logged("change id=")) << synth.Log();
}

INSTANTIATE_TEST_SUITE_P(
    ScriptedSynth, PluginChangesItsValues,
    testing::Values(
        // As JUCE's controller: the program list only once connected; the processor reports the program's
        // values from its block.
        ChangeCase{"AMidiProgramChangeSetsTheProgramsValues", "params_at=connect program_values=1",
                   [](Bridge& bridge, ScriptedSynthSession&) { Play(*bridge.GetFakeHost(), {{0xC0, 2}}); },
                   {{"0", 0.4}, {"1", 0.5}, {"4", 2.0 / 3}}},
        ChangeCase{"AMappedMidiControllerSetsItsParameter", "params_at=connect",
                   [](Bridge& bridge, ScriptedSynthSession&) { Play(*bridge.GetFakeHost(), {{0xB0, 7, 64}}); },
                   {{"0", 64 * kOneOver127}}},
        // A preset the plug-in loaded itself, told with a restart on the main thread or from inside a block.
        ChangeCase{"ARestartSaysItsValuesChanged", "params_at=connect",
                   [](Bridge&, ScriptedSynthSession& synth) {
                       ASSERT_TRUE(synth.Fire("value 0 0.3"));
                       ASSERT_TRUE(synth.Fire("value 3 0.6"));
                       ASSERT_TRUE(synth.Fire("restart 0x4"));
                   },
                   {{"0", 0.3}, {"3", 0.6}}},
        ChangeCase{"ARestartFromInsideABlockSaysItsValuesChanged", "process_restart=4",
                   [](Bridge& bridge, ScriptedSynthSession& synth) {
                       ASSERT_TRUE(synth.Fire("value 1 0.7"));
                       Play(*bridge.GetFakeHost());
                   },
                   {{"1", 0.7}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A state saved from one instance and loaded, without the AAX side's own chunk, into a new one: the AAX side
// lists the state's values, over both kinds of host.
TEST(PluginValues, ALoadOfOnlyThePluginsChunkGivesTheAaxSideItsValues)
{
    ScriptedSynthSession synth("params_at=connect");
    TestInstrument instrument(VST2_TEST_INSTRUMENT);
    const std::function<std::unique_ptr<IFakeHost>(AAX_CEffectParameters*)> makers[] = {
        [](AAX_CEffectParameters* owner) {
            return std::make_unique<CFakeHostVST3>(owner, ScriptedSynthSession::BundlePath());
        },
        [&](AAX_CEffectParameters* owner) { return std::make_unique<CFakeHostVST2>(owner, instrument.Path()); },
    };
    for (const auto& make : makers) {
        auto saved = std::make_unique<Bridge>(make);
        saved->Edit("1", 0.25);
        Play(*saved->GetFakeHost());
        const std::vector<char> state = saved->SaveChunk();
        saved.reset();

        Bridge loaded(make);
        ASSERT_NE(loaded.Value("1"), 0.25) << "the default";
        loaded.LoadChunk(state);
        loaded.Idle();
        EXPECT_DOUBLE_EQ(loaded.Value("1"), 0.25);
        EXPECT_DOUBLE_EQ(loaded.PluginValue(1), 0.25);
        EXPECT_EQ(loaded.controller.gestures, 0);
    }
}

// A save after a MIDI program change holds the program on the AAX side too: loaded into a new instance, the
// AAX side's chunk and the plug-in's agree, whichever comes first.
TEST(PluginValues, ASaveAfterAProgramChangeLoadsTheProgramWhicheverChunkComesFirst)
{
    ScriptedSynthSession synth("params_at=connect program_values=1");
    auto saved = OpenVst3();
    Play(*saved->GetFakeHost(), {{0xC0, 2}});
    saved->Idle();
    const std::vector<char> aaxChunk = saved->SaveChunk(AAX_CEffectParameters::kParameterChunkID);
    const std::vector<char> pluginChunk = saved->SaveChunk();
    saved.reset();
    for (const bool aaxChunkFirst : {false, true}) {
        auto loaded = OpenVst3();
        loaded->LoadBothChunks(aaxChunk, pluginChunk, aaxChunkFirst);
        loaded->Idle();
        for (const auto& [index, value] : {std::pair{0u, 0.4}, {1u, 0.5}, {4u, 2.0 / 3}}) {
            EXPECT_NEAR(loaded->Value(std::to_string(index).c_str()), value, 1e-9) << index << " " << aaxChunkFirst;
            EXPECT_NEAR(loaded->PluginValue(index), value, 1e-9) << index << " " << aaxChunkFirst;
        }
    }
}

// A block gives a value of Volume (its processor's output after a program change, a mapped MIDI controller),
// and the user sets Volume before the AAX side takes it: the user's value stays, on the AAX side, in the
// controller and for the processor.
TEST(PluginValues, AnEditAfterTheBlockThatGaveAValueKeepsTheEdit)
{
    const std::vector<std::vector<unsigned char>> triggers[] = {{{0xC0, 2}}, {{0xB0, 7, 127}}};
    for (const auto& trigger : triggers) {
        const std::string name = trigger.front().at(0) == 0xC0 ? "program change" : "controller";
        ScriptedSynthSession synth("program_values=1");
        auto bridge = OpenVst3();
        Play(*bridge->GetFakeHost(), trigger);
        bridge->Edit("0", 0.9);
        bridge->Idle();
        EXPECT_DOUBLE_EQ(bridge->Value("0"), 0.9) << name;
        EXPECT_DOUBLE_EQ(bridge->PluginValue(0), 0.9) << name;
        if (name == "program change")
            EXPECT_DOUBLE_EQ(bridge->Value("1"), 0.5) << "the program's other values are taken";
        synth.ClearLog();
        Play(*bridge->GetFakeHost());
        EXPECT_TRUE(synth.Logged("change id=0 offset=0 value=0.9")) << name << "\n" << synth.Log();
    }
}

// A block reports the values of the program it changed to, and a state is loaded before the AAX side takes
// them: the state's values stay, on the AAX side and in the controller.
TEST(PluginValues, ValuesThatABlockReportedBeforeALoadDoNotOverrideTheState)
{
    ScriptedSynthSession synth("program_values=1");
    std::vector<char> state;
    {
        auto saved = OpenVst3();
        saved->Edit("0", 0.9);
        Play(*saved->GetFakeHost());
        state = saved->SaveChunk();
    }
    auto bridge = OpenVst3();
    Play(*bridge->GetFakeHost(), {{0xC0, 2}});
    bridge->LoadChunk(state);
    bridge->Idle();
    for (const auto& [index, value] : {std::pair{0u, 0.9}, {1u, 0.0}, {4u, 0.0}}) {
        EXPECT_DOUBLE_EQ(bridge->Value(std::to_string(index).c_str()), value) << index;
        EXPECT_DOUBLE_EQ(bridge->PluginValue(index), value) << index;
    }
}

// The AAX host answers a value the plug-in reported only after the user's edit of the same parameter: the
// answer changes nothing, and the AAX host learns the user's value back.
TEST(PluginValues, AnEditWhileAReportedValueWaitsForItsAnswerKeepsTheEdit)
{
    ScriptedSynthSession synth("program_values=1");
    auto bridge = OpenVst3();
    Play(*bridge->GetFakeHost(), {{0xC0, 2}});
    bridge->TimerWakeup();
    ASSERT_FALSE(bridge->controller.requests.empty()) << "the program's values are posted";
    bridge->Edit("0", 0.9);
    bridge->Answer();
    EXPECT_DOUBLE_EQ(bridge->Value("0"), 0.9);
    EXPECT_DOUBLE_EQ(bridge->PluginValue(0), 0.9);
    const auto& answered = bridge->controller.answered;
    const auto last = std::find_if(answered.rbegin(), answered.rend(), [](const auto& a) { return a.first == "0"; });
    ASSERT_NE(last, answered.rend());
    EXPECT_DOUBLE_EQ(last->second, 0.9) << "the AAX host's last value of it";
    synth.ClearLog();
    Play(*bridge->GetFakeHost());
    EXPECT_TRUE(synth.Logged("change id=0 offset=0 value=0.9")) << synth.Log();
    EXPECT_FALSE(synth.Logged("change id=0 offset=0 value=0.4")) << synth.Log();
}

// Level is the plug-in's output (read-only): the AAX side shows the level the plug-in reports, and an edit of
// it there, as automation or a setting makes, reaches neither the controller nor the processor. Hidden is
// hidden but not read-only: the AAX side's value of it still reaches the plug-in.
TEST(PluginValues, AnEditOfAReadOnlyParameterNeverReachesThePlugin)
{
    ScriptedSynthSession synth;
    auto bridge = OpenVst3();
    Play(*bridge->GetFakeHost(), {{0x90, 60, 127}});
    bridge->Idle();
    const double level = ScriptedSynthSession::NotePeak(0.8);
    ASSERT_NEAR(bridge->Value("5"), level, 1e-3) << "the level the block reported";
    synth.ClearLog();
    bridge->Edit("5", 0.9);
    bridge->Edit("6", 0.9);
    bridge->Idle();
    EXPECT_NEAR(bridge->Value("5"), level, 1e-3) << "the AAX side shows the plug-in's level again";
    EXPECT_NEAR(bridge->PluginValue(5), level, 1e-3);
    EXPECT_NEAR(bridge->Value("6"), 0.9, 1e-6);
    EXPECT_NEAR(bridge->PluginValue(6), 0.9, 1e-6);
    EXPECT_FALSE(synth.Logged("setParamNormalized id=5")) << synth.Log();
    Play(*bridge->GetFakeHost());
    EXPECT_FALSE(synth.Logged("change id=5")) << synth.Log();
    EXPECT_TRUE(synth.Logged("change id=6 offset=0 value=0.9")) << synth.Log();
    const std::vector<char> state = bridge->SaveChunk();
    EXPECT_DOUBLE_EQ(ScriptedSynthSession::ProcessorValue(state.data(), state.size(), 5), 0.0) << "the processor's";
}

// A state whose AAX chunk holds the level that the AAX side showed and whose plug-in chunk holds the
// processor's own (0): loaded in either order, the AAX chunk's level reaches neither the controller nor the
// processor, and the AAX side shows the plug-in's.
TEST(PluginValues, ALoadedAaxChunkNeverSetsAReadOnlyParameter)
{
    ScriptedSynthSession synth;
    std::vector<char> aaxChunk;
    std::vector<char> pluginChunk;
    {
        auto saved = OpenVst3();
        Play(*saved->GetFakeHost(), {{0x90, 60, 127}});
        saved->Idle();
        ASSERT_GT(saved->Value("5"), 0.1);
        aaxChunk = saved->SaveChunk(AAX_CEffectParameters::kParameterChunkID);
        pluginChunk = saved->SaveChunk();
    }
    ASSERT_DOUBLE_EQ(ScriptedSynthSession::ProcessorValue(pluginChunk.data(), pluginChunk.size(), 5), 0.0);
    for (const bool aaxChunkFirst : {false, true}) {
        auto loaded = OpenVst3();
        synth.ClearLog();
        loaded->LoadBothChunks(aaxChunk, pluginChunk, aaxChunkFirst);
        loaded->Idle();
        EXPECT_DOUBLE_EQ(loaded->Value("5"), 0.0) << aaxChunkFirst;
        EXPECT_DOUBLE_EQ(loaded->PluginValue(5), 0.0) << aaxChunkFirst;
        EXPECT_FALSE(synth.Logged("setParamNormalized id=5")) << aaxChunkFirst << "\n" << synth.Log();
        Play(*loaded->GetFakeHost());
        EXPECT_FALSE(synth.Logged("change id=5")) << aaxChunkFirst << "\n" << synth.Log();
    }
}

} // namespace

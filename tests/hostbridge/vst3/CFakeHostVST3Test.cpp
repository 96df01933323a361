// The VST 3 host over the scripted synth's variants: class choice, lifecycle, blocks and transport,
// parameters both ways, restarts and state.
#include "HostFixture.h"

#include "support/LogTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Vantrel::Testing;

struct ClassCase {
    const char* name;
    const char* script;
    const char* vendor;
    const char* version;
    int32_t parameters;
    bool sounds;
};

class HostClassChoice : public testing::TestWithParam<ClassCase> {};

TEST_P(HostClassChoice, HostsTheAudioClassOrStaysSilent)
{
    const ClassCase& c = GetParam();
    HostFixture f(c.script);
    EXPECT_EQ(f.host->GetVendorString(), c.vendor);
    if (c.version != nullptr) {
        EXPECT_EQ(f.host->GetVendorVersion(), c.version);
    }
    EXPECT_EQ(f.host->GetUniqueID(), 0);
    if (c.parameters != -2) {
        EXPECT_EQ(f.host->GetParameterCount(), c.parameters);
    }
    RenderBlock block;
    f.PlayNote(block);
    EXPECT_EQ(block.Peak(0) > 0, c.sounds);
    for (int channel = c.sounds ? 2 : 0; channel < kHostBridge_OutputChannels; ++channel)
        ASSERT_EQ(block.Peak(channel), 0.0f) << "channel " << channel << " keeps what the AAX host left";
    EXPECT_EQ(f.synth.Logged("process "), c.sounds);
    f.End();
    EXPECT_EQ(f.synth.CountOf("processor destroyed"), f.synth.CountOf("processor created")) << f.synth.Log();
}

INSTANTIATE_TEST_SUITE_P(
    ScriptedSynth, HostClassChoice,
    testing::Values(ClassCase{"Default", "", "Vantrel", "1.0.0", 7, true},
                    ClassCase{"ControllerClassFirst", "classes=controller,audio", "Vantrel", "1.0.0", 7, true},
                    ClassCase{"NoFactory2", "factory2=0", "Vantrel", "", 7, true},
                    ClassCase{"MadeOnlyAsComponent", "creates=component", "Vantrel", nullptr, 7, true},
                    ClassCase{"MadeOnlyAsProcessor", "creates=processor", "Vantrel", nullptr, 7, true},
                    ClassCase{"OtherVendor", "vendor=Other", "Other", nullptr, 7, true},
                    ClassCase{"SingleObject", "controller=single", "Vantrel", nullptr, 7, true},
                    ClassCase{"NoController", "controller=none", "Vantrel", nullptr, -1, true},
                    ClassCase{"NoAudioClass", "classes=controller,other", "Vantrel", nullptr, -1, false},
                    ClassCase{"FailingInitialize", "fail=component", "Vantrel", nullptr, -2, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Some frameworks make the processor an object of its own that answers only IAudioProcessor and holds no
// reference on the component: the component made for the plug-in answers everything but the processing,
// for the plug-in's whole life, and goes last.
struct SeparateProcessorCase {
    const char* name;
    const char* script;
    bool controllerOfItsOwn;
};

class SeparateProcessorPlugIn : public testing::TestWithParam<SeparateProcessorCase> {};

std::vector<unsigned char> SavedState(CFakeHostVST3& host)
{
    int32_t size = 0;
    host.GetState(&size, nullptr);
    std::vector<unsigned char> chunk(static_cast<size_t>(size));
    host.GetState(&size, chunk.data());
    return chunk;
}

TEST_P(SeparateProcessorPlugIn, PlaysListsItsParametersKeepsItsStateAndIsConnected)
{
    HostFixture f(GetParam().script);
    const ScriptedSynthSession& s = f.synth;
    EXPECT_EQ(f.host->GetParameterCount(), 7);
    std::string name;
    float value = 0;
    EXPECT_TRUE(f.host->GetParameterInfo(0, &name, &value));
    EXPECT_EQ(name, "Volume");
    for (const char* line : {"component connect result=0", "controller connect result=0", "controller notify id=hello"})
        EXPECT_TRUE(s.Logged(line)) << line << "\n" << s.Log();

    RenderBlock block;
    EXPECT_TRUE(f.synth.Fire("edit 0 0.3"));
    f.PlayNote(block);
    EXPECT_GT(block.Peak(0), 0.0f) << s.Log();
    const std::vector<unsigned char> saved = SavedState(*f.host);
    EXPECT_TRUE(f.synth.Fire("edit 0 0.9"));
    RenderBlock changed;
    f.PlayNote(changed);
    EXPECT_NE(SavedState(*f.host), saved);
    EXPECT_TRUE(f.host->SetState(static_cast<int32_t>(saved.size()), saved.data()));
    EXPECT_EQ(SavedState(*f.host), saved) << "the component took its state back";

    f.End();
    EXPECT_EQ(s.CountOf("fault "), 0) << s.Log();
    EXPECT_TRUE(s.LoggedInOrder({"component terminate", "separate processor destroyed", "processor destroyed"}))
        << "the component last";
    if (GetParam().controllerOfItsOwn)
        EXPECT_TRUE(s.LoggedInOrder({"separate processor destroyed", "controller destroyed", "processor destroyed"}));
}

INSTANTIATE_TEST_SUITE_P(
    ScriptedSynth, SeparateProcessorPlugIn,
    testing::Values(SeparateProcessorCase{"ControllerOfItsOwn", "processor=separate", true},
                    SeparateProcessorCase{"ComponentIsTheController", "processor=separate controller=single", false},
                    SeparateProcessorCase{"MadeOnlyAsComponent", "processor=separate creates=component", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Host, AMissingModuleGivesEmptyAnswers)
{
    FixedRateController rate(48000.0f);
    RecordingOwner owner(&rate);
    for (const std::string path : {"", "/nonexistent/Nothing.vst3"}) {
        CFakeHostVST3 host(&owner, path);
        EXPECT_EQ(host.GetVendorString(), "");
        EXPECT_EQ(host.GetVendorVersion(), "");
        EXPECT_EQ(host.GetParameterCount(), -1);
        int32_t size = 0;
        host.GetState(&size, nullptr);
        EXPECT_EQ(size, kHostBridge_StateSizeOverhead);
    }
}

TEST(Host, EntersAndLeavesTheModuleAndStartsThePlugInInVst3Order)
{
    HostFixture f;
    RenderBlock block;
    f.host->Process(block.Context());
    f.End();
    const ScriptedSynthSession& s = f.synth;
    for (const char* line : {"ModuleEntry handle=1", "component initialize context=1", "controller initialize context=1",
                             "setComponentHandler handler=1", "controller setComponentState ok=1",
                             "activateBus type=0 dir=1 index=0 state=1 active=0", "setupProcessing mode=0 sample_size=0 max_samples=256 rate=48000 active=0",
                             "setActive state=1", "setProcessing state=1", "process samples=128 active=1 processing=1",
                             "setProcessing state=0", "setActive state=0", "component terminate", "ModuleExit"})
        EXPECT_TRUE(s.Logged(line)) << line << "\n" << s.Log();
    EXPECT_TRUE(s.LoggedInOrder({"setupProcessing", "setActive state=1", "setProcessing state=1"}));
    EXPECT_TRUE(s.LoggedInOrder({"setActive state=0", "component terminate"}));
    EXPECT_TRUE(s.LoggedInOrder({"factory destroyed", "ModuleExit"}));
}

TEST(Host, FillsTheProcessContextFromTheTransport)
{
    HostFixture f;
    struct Case {
        bool playing;
        int64_t ticks;
        const char* line;
    };
    for (const Case& c : {Case{true, 960000, "context state=0x2602 rate=48000 tempo=120 signature=3/8 quarters=1 samples=4410"},
                          Case{false, 480000, "context state=0x2600 rate=48000 tempo=120 signature=3/8 quarters=0.5 samples=4410"}}) {
        f.synth.ClearLog();
        RenderBlock block;
        block.transportNode.transport.playing = c.playing;
        block.transportNode.transport.ticks = c.ticks;
        block.transportNode.transport.numerator = 3;
        block.transportNode.transport.denominator = 8;
        block.transportNode.transport.sample = 4410;
        f.host->Process(block.Context());
        EXPECT_TRUE(f.synth.Logged(c.line)) << f.synth.Log();
    }
}

TEST(Host, LongBlocksArePlayedInPiecesAndSoundThroughout)
{
    HostFixture f;
    RenderBlock block(1024);
    block.midi.Add(700, 0x90, 60, 127);
    block.transportNode.transport.ticks = 960000;
    block.transportNode.transport.sample = 4800;
    f.host->Process(block.Context());
    EXPECT_EQ(f.synth.CountOf("process samples=256 "), 4) << f.synth.Log();
    // Each piece starts where the one before it ended: 256 samples at 48 kHz and 120 bpm are 0.0107 quarters.
    for (const char* position : {"quarters=1 samples=4800", "quarters=1.01067 samples=5056",
                                 "quarters=1.02133 samples=5312", "quarters=1.032 samples=5568"})
        EXPECT_EQ(f.synth.CountOf(position), 1) << position << "\n" << f.synth.Log();
    EXPECT_FALSE(f.synth.Logged("process overrun"));
    EXPECT_TRUE(f.synth.Logged("event noteOn channel=0 pitch=60 velocity=1 offset=188")) << "700 - 2 x 256";
    EXPECT_EQ(block.outputs[0][511], 0.0f) << "silent before the piece with the note";
    EXPECT_GT(std::abs(block.outputs[0][710]) + std::abs(block.outputs[0][720]), 0.0f);
    EXPECT_EQ(block.Peak(2), 0.0f);
}

TEST(Host, ParameterInfoIsTheDefaultNameAndUsability)
{
    HostFixture f("unicode=1");
    struct Case {
        uint32_t index;
        const char* name;
        float value;
        bool usable;
    };
    f.host->SetParameter(0, 0.1);
    for (const Case& c : {Case{0, "Lautstärke", 0.8f, true}, Case{5, nullptr, 0.0f, false}, Case{6, nullptr, 0.25f, false}}) {
        std::string name;
        float value = -1;
        EXPECT_EQ(f.host->GetParameterInfo(c.index, &name, &value), c.usable) << c.index;
        EXPECT_FLOAT_EQ(value, c.value) << "the default, not the current value";
        if (c.name != nullptr) {
            EXPECT_EQ(name, c.name);
        }
    }
    std::string name = "unchanged";
    float value = -1;
    EXPECT_FALSE(f.host->GetParameterInfo(99, &name, &value));
    EXPECT_EQ(name, "unchanged");
}

TEST(Host, AParameterIdThatIsNotItsIndexFailsTheCheck)
{
    CapturedOutput output;
    TempFolder folder;
    FreshEngine(folder, "fakehost debug\n");
    {
        HostFixture f("odd_id=2");
        std::string name;
        float value = 0;
        EXPECT_NO_THROW(f.host->GetParameterInfo(1, &name, &value));
        EXPECT_THROW(f.host->GetParameterInfo(2, &name, &value), std::logic_error);
    }
    EndEngine();
    EXPECT_NE(output.Text().find("Bad access to parameters info"), std::string::npos);
}

TEST(Host, ParameterEditsCrossBothWays)
{
    HostFixture f;
    ASSERT_TRUE(f.synth.Fire("edit 1 0.3"));
    ASSERT_EQ(f.owner.edits.size(), 3u);
    EXPECT_EQ(f.owner.edits[0].what + f.owner.edits[0].id, "touch1");
    EXPECT_EQ(f.owner.edits[1].what + f.owner.edits[1].id, "set1");
    EXPECT_DOUBLE_EQ(f.owner.edits[1].value, 0.3);
    EXPECT_EQ(f.owner.edits[2].what + f.owner.edits[2].id, "release1");

    f.host->SetParameter(0, 0.4);
    f.host->AddInputChangeForProcessing(0, 0.4);
    RenderBlock block;
    f.PlayNote(block);
    EXPECT_TRUE(f.synth.Logged("setParamNormalized id=0 value=0.4")) << f.synth.Log();
    EXPECT_TRUE(f.synth.Logged("change id=1 offset=0 value=0.3"));
    EXPECT_TRUE(f.synth.Logged("change id=0 offset=0 value=0.4"));

    // The processor's level output reaches the controller at the effect's wakeup.
    f.host->ParametersWakeup();
    EXPECT_TRUE(f.synth.Logged("setParamNormalized id=5 ")) << f.synth.Log();
}

// Many parameters, presented from the controller's initialize, only once it is connected (as JUCE's
// controller does) or only once the component's buses are set up: the AAX side is told of all of them, and
// one change of each in a block reaches the processor.
struct PresentedCase {
    const char* name;
    const char* script;
};

class ManyParameters : public testing::TestWithParam<PresentedCase> {};

TEST_P(ManyParameters, AChangeOfEachReachesTheBlock)
{
    constexpr uint32_t kCount = 200;
    HostFixture f(std::string("params=200 ") + GetParam().script);
    ASSERT_EQ(f.host->GetParameterCount(), static_cast<int32_t>(kCount));
    f.synth.ClearLog();
    for (uint32_t id = 0; id < kCount; ++id)
        f.host->AddInputChangeForProcessing(id, (id + 1) / 1000.0);
    RenderBlock block;
    f.PlayNote(block);
    EXPECT_EQ(f.synth.CountOf("change id="), static_cast<int>(kCount)) << f.synth.Log();
    EXPECT_TRUE(f.synth.Logged("change id=199 offset=0 value=0.2"));
}

INSTANTIATE_TEST_SUITE_P(ScriptedSynth, ManyParameters,
                         testing::Values(PresentedCase{"FromInitialize", "params_at=initialize"},
                                         PresentedCase{"OnceConnected", "params_at=connect"},
                                         PresentedCase{"OnceBusesAreSetUp", "params_at=buses"},
                                         PresentedCase{"OnceBusesAreSetUpSingleObject",
                                                       "params_at=buses controller=single"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Parameters the plug-in presents after it was started, and tells the host of: the tables stay as they
// were made, so the new parameters' changes are dropped, with one log line for all of them; the others go on.
TEST(Host, ChangesOfParametersPresentedLaterAreDroppedWithOneLogLine)
{
    LogCapture log("bundle warning\n");
    HostFixture f;
    ASSERT_TRUE(f.synth.Fire("present 2"));
    for (const char* restart : {"restart 0x10", "restart 0x1"})
        ASSERT_TRUE(f.synth.Fire(restart));
    for (const char* edit : {"edit 7 0.5", "edit 8 0.25", "edit 7 0.75", "edit 0 0.3"})
        ASSERT_TRUE(f.synth.Fire(edit));
    f.host->AddInputChangeForProcessing(8, 0.125);
    RenderBlock block;
    f.PlayNote(block);
    EXPECT_GT(block.Peak(0), 0.0f);
    const ScriptedSynthSession& s = f.synth;
    EXPECT_TRUE(s.Logged("change id=0 offset=0 value=0.3")) << s.Log();
    EXPECT_EQ(s.CountOf("change id=7 ") + s.CountOf("change id=8 "), 0) << s.Log();
    EXPECT_EQ(f.host->GetParameterCount(), 7);
    f.End();
    const std::string text = log.Text();
    EXPECT_EQ(CountOf(text, "parameters the plug-in presented when it was started"), 1u) << text;
    EXPECT_NE(text.find("Parameter id 7 is not among the 7"), std::string::npos) << text;
}

// The AAX side names a parameter by its index: a plug-in whose ids are not its indexes gets no change of
// it, and the log says why.
TEST(Host, AChangeByAnIndexThatIsNoIdOfThePlugInsIsDroppedAndLoggedAsSuch)
{
    LogCapture log("bundle warning\n");
    HostFixture f("odd_id=2");
    f.host->AddInputChangeForProcessing(2, 0.5);
    RenderBlock block;
    f.PlayNote(block);
    EXPECT_EQ(f.synth.CountOf("change id="), 0) << f.synth.Log();
    f.End();
    const std::string text = log.Text();
    EXPECT_EQ(CountOf(text, "Parameter id 2 is no id of the plug-in's: its parameter ids are not their indexes"), 1u)
        << text;
    EXPECT_EQ(CountOf(text, "is not among the"), 0u) << text;
}

// What the AAX side publishes is what the tables were made for: a parameter the plug-in presents later is
// neither described nor read, as it is not counted.
TEST(Host, AParameterPresentedAfterTheStartIsNeitherDescribedNorRead)
{
    HostFixture f;
    ASSERT_TRUE(f.synth.Fire("present 2"));
    ASSERT_TRUE(f.synth.Fire("restart 0x10"));
    EXPECT_EQ(f.host->GetParameterCount(), 7);
    struct Case {
        uint32_t index;
        const char* name; // null: not described
    };
    for (const Case& c : {Case{1, "Mod"}, Case{7, nullptr}, Case{8, nullptr}}) {
        std::string name = "unchanged";
        float value = -1.0f;
        double current = -1.0;
        EXPECT_EQ(f.host->GetParameterInfo(c.index, &name, &value), c.name != nullptr) << c.index;
        EXPECT_EQ(name, c.name != nullptr ? c.name : "unchanged") << c.index;
        EXPECT_EQ(f.host->GetParameterValue(c.index, &current), c.name != nullptr) << c.index;
        EXPECT_EQ(current, c.name != nullptr ? 0.0 : -1.0) << c.index;
    }
}

// A plug-in that edits from a thread of its own from the moment it has its component handler, before the
// host has asked it anything about its parameters: its edits reach the processor and the AAX side, and
// under ThreadSanitizer nothing they go through is replaced or freed under them.
TEST(Host, EditsFromThePlugInsThreadSinceItsHandlerWasSetAreHostedSafely)
{
    HostFixture f("edit_thread=1");
    for (int i = 0; i < 3; ++i) {
        RenderBlock block;
        f.PlayNote(block);
    }
    EXPECT_FALSE(f.owner.Edits().empty()) << "the plug-in's edits reach the AAX side";
    f.End();
    const ScriptedSynthSession& s = f.synth;
    // Its first edit came before the host went on from setting the handler, and waited for the first block.
    EXPECT_GE(s.CountOf("change id=0 offset=0 value="), 1) << s.Log();
    EXPECT_TRUE(s.LoggedInOrder({"setComponentHandler handler=1", "process ", "setComponentHandler handler=0"}));
}

TEST(Host, ARestartWithNewBusesDeactivatesAroundTheChange)
{
    HostFixture f;
    RenderBlock block;
    f.PlayNote(block);
    ASSERT_TRUE(f.synth.Fire("set event_in=0"));
    ASSERT_TRUE(f.synth.Fire("buses"));
    f.synth.ClearLog();
    ASSERT_TRUE(f.synth.Fire("restart 0x2"));
    const ScriptedSynthSession& s = f.synth;
    EXPECT_TRUE(s.Logged("fire restart flags=0x2 result=" + std::to_string(Steinberg::kResultOk))) << s.Log();
    EXPECT_TRUE(s.LoggedInOrder({"setProcessing state=0", "setActive state=0", "activateBus", "setActive state=1"}));
    EXPECT_EQ(s.CountOf("active=1\n"), 0) << "no bus changes while active";

    RenderBlock after;
    f.PlayNote(after);
    EXPECT_TRUE(s.Logged("process samples=128 active=1 processing=1 inputs=0 outputs=1 events=-1")) << s.Log();

    struct Case {
        const char* flags;
        Steinberg::tresult result;
    };
    for (const Case& c : {Case{"0x8", Steinberg::kResultOk}, Case{"0x4", Steinberg::kResultOk},
                          Case{"0x20", Steinberg::kResultOk}, Case{"0x1", Steinberg::kResultFalse}}) {
        ASSERT_TRUE(f.synth.Fire(std::string("restart ") + c.flags));
        EXPECT_TRUE(s.Logged(std::string("fire restart flags=") + c.flags + " result=" + std::to_string(c.result)))
            << c.flags;
    }
}

// The render thread cannot wait for its own block to end: a bus restart from inside process is refused
// at once, the block plays on with the buses it had, and so do the blocks after it.
TEST(Host, ABusRestartFromInsideABlockIsRefusedAtOnce)
{
    CapturedOutput output;
    TempFolder folder;
    FreshEngine(folder, "bundle error\n");
    {
        HostFixture f("process_restart=2");
        for (int i = 0; i < 3; ++i) {
            RenderBlock block;
            f.PlayNote(block);
            EXPECT_GT(block.Peak(0), 0.0f) << "block " << i;
        }
        const ScriptedSynthSession& s = f.synth;
        EXPECT_EQ(s.CountOf("process restart flags=0x2 result=" + std::to_string(Steinberg::kResultFalse)), 3)
            << s.Log();
        EXPECT_EQ(s.CountOf("setActive state=0"), 0) << "the buses stay as they were";
    }
    EndEngine();
    const std::string text = output.Text();
    EXPECT_EQ(CountOf(text, "A block did not end"), 0u) << text;
    EXPECT_EQ(CountOf(text, "from inside a block is refused"), 1u) << text;
}

// A plug-in whose processing fails block after block is logged once per failing run, not per block, and
// is silent while it fails; once it plays again, a new failure is logged again.
TEST(Host, AFailingRunOfBlocksIsLoggedOnce)
{
    CapturedOutput output;
    TempFolder folder;
    FreshEngine(folder, "process error\n");
    {
        HostFixture f;
        const auto play = [&f] {
            RenderBlock block;
            f.PlayNote(block);
            return block.Peak(0);
        };
        ASSERT_TRUE(f.synth.Fire("throw 1"));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(play(), 0.0f) << "silent while failing, block " << i;
        ASSERT_TRUE(f.synth.Fire("throw 0"));
        EXPECT_GT(play(), 0.0f) << "plays again";
        ASSERT_TRUE(f.synth.Fire("throw 1"));
        for (int i = 0; i < 3; ++i)
            play();
    }
    EndEngine();
    const std::string text = output.Text();
    EXPECT_EQ(CountOf(text, "The plug-in's processing raised an exception"), 2u) << text;
}

uint32_t LengthAt(const std::vector<unsigned char>& data, size_t at)
{
    return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | uint32_t{data[at + 3]} << 24;
}

TEST(Host, StateIsTheTwoBlobsWithTheirLengthsAndRoundTrips)
{
    HostFixture f;
    int32_t size = 0;
    f.host->GetState(&size, nullptr);
    std::vector<unsigned char> chunk(static_cast<size_t>(size), 0xEE);
    f.host->GetState(&size, chunk.data());
    const uint32_t n = LengthAt(chunk, 0);
    const uint32_t m = LengthAt(chunk, 4 + n);
    EXPECT_EQ(static_cast<int32_t>(n + m) + kHostBridge_StateSizeOverhead, size);
    EXPECT_EQ(LengthAt(chunk, 4), 0x5353594Eu) << "the component state's mark";
    EXPECT_EQ(std::memcmp(chunk.data() + 8 + n, "SSCT", 4) == 0 || std::memcmp(chunk.data() + 8 + n, "TCSS", 4) == 0, true);
    EXPECT_TRUE(std::all_of(chunk.begin() + 8 + n + m, chunk.end(), [](unsigned char b) { return b == 0; }))
        << "zeros past the payload, up to the state size";

    f.synth.ClearLog();
    EXPECT_TRUE(f.host->SetState(size, chunk.data()));
    for (const char* line : {"component setState ok=1", "controller setComponentState ok=1", "controller setState ok=1"})
        EXPECT_TRUE(f.synth.Logged(line)) << line;
}

TEST(Host, ACopyTakesTheStateItsSizeQueryReadWhenTheCurrentOneHasOutgrownTheRoomAndOneWithoutAQueryDoesNot)
{
    HostFixture f("grow=100");
    int32_t size = 0;
    EXPECT_TRUE(f.host->GetState(&size, nullptr));
    std::vector<unsigned char> chunk(static_cast<size_t>(size) + 64, 0xEE);
    int32_t copied = size;
    EXPECT_TRUE(f.host->GetState(&copied, chunk.data()));
    EXPECT_EQ(copied, size) << "the state the size query read";
    const uint32_t n = LengthAt(chunk, 0);
    EXPECT_EQ(static_cast<int32_t>(n + LengthAt(chunk, 4 + n)) + kHostBridge_StateSizeOverhead, size);
    EXPECT_TRUE(std::all_of(chunk.begin() + size, chunk.end(), [](unsigned char b) { return b == 0xEE; }));

    std::fill(chunk.begin(), chunk.end(), 0xEE);
    copied = size;
    EXPECT_FALSE(f.host->GetState(&copied, chunk.data()));
    EXPECT_EQ(copied, size + 200) << "the size the state needs now, more than the room";
    EXPECT_TRUE(std::all_of(chunk.begin(), chunk.end(), [](unsigned char b) { return b == 0xEE; }));
}

TEST(Host, SetStateRestoresOnlyWhatFitsItsSize)
{
    HostFixture f;
    int32_t size = 0;
    f.host->GetState(&size, nullptr);
    std::vector<unsigned char> good(static_cast<size_t>(size));
    f.host->GetState(&size, good.data());
    const uint32_t n = LengthAt(good, 0);

    auto withLength = [&](size_t at, uint32_t length) {
        auto copy = good;
        for (int i = 0; i < 4; ++i)
            copy[at + i] = static_cast<unsigned char>(length >> (8 * i));
        return copy;
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> data;
        int32_t size;
        bool componentSees;
        bool restores;
    };
    const std::vector<unsigned char> empty(8, 0);
    // The component judges its blob first: one it refuses never reaches the controller.
    for (const Case& c : {Case{"written by GetState", good, size, true, true},
                          Case{"size below the length fields", good, kHostBridge_StateSizeOverhead - 1, false, false},
                          Case{"component past the size", withLength(0, n + 1000), size, false, false},
                          Case{"component length overflowing", withLength(0, 0xFFFFFFF0u), size, false, false},
                          Case{"controller past the size", withLength(4 + n, 0x7FFFFFFF), size, false, false},
                          Case{"size one short of the payload", good, size - 1, false, false},
                          Case{"two empty blobs", empty, kHostBridge_StateSizeOverhead, true, false}}) {
        f.synth.ClearLog();
        EXPECT_EQ(f.host->SetState(c.size, c.data.data()), c.restores) << c.name;
        EXPECT_EQ(f.synth.Logged("component setState"), c.componentSees) << c.name;
        EXPECT_EQ(f.synth.Logged("controller setState"), c.restores) << c.name;
    }
}

double ProcessorValue(const std::vector<unsigned char>& state, int slot)
{
    return ScriptedSynthSession::ProcessorValue(state.data(), state.size(), slot);
}

constexpr float kPeakTolerance = 0.01f;

// A processor that takes values only from its blocks, and none from a block of 0 samples (as DPF-made
// plug-ins): what the AAX side and the plug-in's editor changed since the last block is in the state saved
// before the next one, and the next block carries nothing again.
TEST(Host, ASaveHoldsTheChangesThatNoBlockHasCarriedYet)
{
    for (const char* script : {"zero_blocks=ignore", "zero_blocks=ignore processor=separate"}) {
        HostFixture f(script);
        RenderBlock first;
        f.host->Process(first.Context());
        f.host->SetParameter(0, 0.4);
        f.host->AddInputChangeForProcessing(0, 0.4);
        ASSERT_TRUE(f.synth.Fire("edit 2 0.75"));
        const std::vector<unsigned char> saved = SavedState(*f.host);
        EXPECT_DOUBLE_EQ(ProcessorValue(saved, 0), 0.4) << script << "\n" << f.synth.Log();
        EXPECT_DOUBLE_EQ(ProcessorValue(saved, 2), 0.75) << script;

        f.synth.ClearLog();
        RenderBlock next;
        f.PlayNote(next);
        EXPECT_NEAR(next.Peak(0), ScriptedSynthSession::NotePeak(0.4), kPeakTolerance) << script;
        EXPECT_EQ(f.synth.CountOf("change id="), 0) << script << "\n" << f.synth.Log();
        EXPECT_EQ(f.synth.CountOf("fault "), 0) << script;
    }
}

// A state loaded after a change that no block has carried yet is not overridden by it; a state that the
// component refuses leaves the change to the next block.
TEST(Host, ALoadIsNotOverriddenByChangesMadeBeforeIt)
{
    struct Case {
        const char* name;
        bool taken;
        double volume; // what the processor and the controller hold after the load
    };
    for (const Case& c : {Case{"a state the component takes", true, 0.8}, Case{"a state it refuses", false, 0.4}}) {
        HostFixture f("zero_blocks=ignore");
        std::vector<unsigned char> state = SavedState(*f.host);
        if (!c.taken)
            state[4] ^= 0xFF; // the component blob's mark
        f.host->SetParameter(0, 0.4);
        f.host->AddInputChangeForProcessing(0, 0.4);
        EXPECT_EQ(f.host->SetState(static_cast<int32_t>(state.size()), state.data()), c.taken) << c.name;
        RenderBlock block;
        f.PlayNote(block);
        EXPECT_NEAR(block.Peak(0), ScriptedSynthSession::NotePeak(c.volume), kPeakTolerance) << c.name;
        double controller = -1.0;
        EXPECT_TRUE(f.host->GetParameterValue(0, &controller));
        EXPECT_DOUBLE_EQ(controller, c.volume) << c.name;
        EXPECT_DOUBLE_EQ(ProcessorValue(SavedState(*f.host), 0), c.volume) << c.name;
    }
}

// Whether the synth logs a line that starts so within a few seconds.
bool AwaitLogged(const ScriptedSynthSession& synth, const std::string& line)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!synth.Logged(line)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The render thread never waits: a block that comes while a save's own block carries the waiting changes
// to the processor is skipped, silent, and the blocks after the save play.
TEST(Host, ABlockThatComesWhileASaveCarriesChangesIsSkippedNotWaitedFor)
{
    HostFixture f("zero_blocks=ignore hold_samples=1");
    f.host->SetParameter(0, 0.4);
    f.host->AddInputChangeForProcessing(0, 0.4);
    std::vector<unsigned char> saved;
    std::thread saving([&] { saved = SavedState(*f.host); });
    const bool held = AwaitLogged(f.synth, "process held samples=1");
    RenderBlock skipped;
    if (held)
        f.PlayNote(skipped);
    f.synth.Fire("release");
    saving.join();
    ASSERT_TRUE(held) << "no block of the save's own carried the change:\n" << f.synth.Log();
    for (int channel = 0; channel < kHostBridge_OutputChannels; ++channel)
        EXPECT_TRUE(skipped.ChannelIs(channel, 0.0f)) << "channel " << channel;
    EXPECT_FALSE(f.synth.Logged("event noteOn")) << "the skipped block reached the processor:\n" << f.synth.Log();
    EXPECT_DOUBLE_EQ(ProcessorValue(saved, 0), 0.4);

    RenderBlock after;
    f.PlayNote(after);
    EXPECT_NEAR(after.Peak(0), ScriptedSynthSession::NotePeak(0.4), kPeakTolerance);
    EXPECT_EQ(f.synth.CountOf("fault "), 0) << f.synth.Log();
}

TEST(Host, WithoutAControllerThereIsNoStateAndNoEditor)
{
    CapturedOutput output;
    TempFolder folder;
    FreshEngine(folder, "gui error\n");
    {
        HostFixture f("controller=none");
        int32_t size = -1;
        std::vector<unsigned char> data(16, 0xEE);
        f.host->GetState(&size, data.data());
        EXPECT_EQ(size, kHostBridge_StateSizeOverhead);
        EXPECT_EQ(data[0], 0xEE);
        EXPECT_TRUE(f.host->SetState(size, data.data())) << "nothing to restore";
        EXPECT_FALSE(f.synth.Logged("component setState"));
    }
    EndEngine();
}

TEST(Host, TheValidatorDiagnosticLogsItsFindings)
{
    CapturedOutput output;
    TempFolder folder;
    FreshEngine(folder, "bundle debug\n");
    {
        HostFixture f("classes=audio");
    }
    EndEngine();
    const std::string text = output.Text();
    EXPECT_NE(text.find("validator: vendor \"Vantrel\", classes 1"), std::string::npos) << text;
    EXPECT_NE(text.find("validator:   audio output buses: 1"), std::string::npos);
    EXPECT_NE(text.find("validator: 0 problem(s)"), std::string::npos);
}

} // namespace

namespace {

// Plays blocks of 256 samples, each with a note-on, on a thread of its own until it stops.
class RenderingThread {
public:
    explicit RenderingThread(CFakeHostVST3& host)
        : mThread([this, &host] {
              auto block = std::make_unique<RenderBlock>(256);
              while (!mStop.load()) {
                  block->midi.packets.clear();
                  block->midi.Add(0, 0x90, 60, 100);
                  host.Process(block->Context());
                  mBlocks.fetch_add(1);
              }
          })
    {
    }
    ~RenderingThread() { Stop(); }
    RenderingThread(const RenderingThread&) = delete;
    RenderingThread& operator=(const RenderingThread&) = delete;

    void Stop()
    {
        mStop.store(true);
        if (mThread.joinable())
            mThread.join();
    }
    int Blocks() const { return mBlocks.load(); }

private:
    std::atomic<bool> mStop{false};
    std::atomic<int> mBlocks{0};
    std::thread mThread; // last: it starts once the rest is made
};

// A restart that changes buses comes on the main thread while the render thread plays: no block may run
// into the rebuild (ThreadSanitizer watches), and playing goes on after it.
TEST(Host, BusRestartsWhileRenderingKeepBlocksAndRebuildsApart)
{
    HostFixture f("log_process=0");
    RenderingThread render(*f.host);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(f.synth.Fire(i % 2 == 0 ? "set event_in=0" : "set event_in=1"));
        ASSERT_TRUE(f.synth.Fire("buses"));
        ASSERT_TRUE(f.synth.Fire("restart 0x2"));
    }
    const int before = render.Blocks();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (render.Blocks() < before + 10 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    render.Stop();
    EXPECT_GE(render.Blocks(), before + 10);
    EXPECT_EQ(f.synth.CountOf("fire restart flags=0x2 result=" + std::to_string(Steinberg::kResultOk)), 20);
}

// Saves come on the main thread while the render thread plays: each holds the change made just before it,
// and no block of a save's runs at once with a render block (the processor says so, and ThreadSanitizer
// watches).
TEST(Host, SavesWhileRenderingHoldTheLastChangeAndKeepBlocksApart)
{
    HostFixture f("log_process=0 zero_blocks=ignore");
    RenderingThread render(*f.host);
    for (int i = 1; i <= 100; ++i) {
        const double value = i / 200.0;
        f.host->SetParameter(0, value);
        f.host->AddInputChangeForProcessing(0, value);
        const double saved = ProcessorValue(SavedState(*f.host), 0);
        if (saved != value) {
            ADD_FAILURE() << "save " << i << " holds " << saved << ", not " << value;
            break;
        }
    }
    render.Stop();
    EXPECT_EQ(f.synth.CountOf("fault "), 0) << f.synth.Log();
}


// Saves come while the render thread plays blocks with notes, each after a change that no block has carried:
// the render thread's next block carries it, and the save waits for that block rather than taking the
// processor for a block of its own (which would hold here, hold_samples=1, and skip the render blocks and
// their notes meanwhile). Each save holds its change, and every block played reached the processor.
TEST(Host, SavesWhileRenderingLetTheNextRenderBlockCarryTheChanges)
{
    HostFixture f("zero_blocks=ignore hold_samples=1");
    RenderingThread render(*f.host);
    ASSERT_TRUE(AwaitLogged(f.synth, "event noteOn"));
    for (int i = 1; i <= 20; ++i) {
        const double value = i / 40.0;
        f.host->SetParameter(0, value);
        f.host->AddInputChangeForProcessing(0, value);
        std::vector<unsigned char> saved;
        std::atomic<bool> done{false};
        std::thread saving([&] {
            saved = SavedState(*f.host);
            done.store(true);
        });
        // A block of the save's own holds until released: let render blocks come against it, then release.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done.load() && !f.synth.Logged("process held samples=1") && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const bool held = !done.load() && f.synth.Logged("process held samples=1");
        if (held) {
            const int blocks = render.Blocks();
            while (render.Blocks() < blocks + 2 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            f.synth.Fire("release");
        }
        saving.join();
        EXPECT_FALSE(held) << "save " << i << " took the processor from the render thread for a block of its own";
        EXPECT_DOUBLE_EQ(ProcessorValue(saved, 0), value) << "save " << i;
        if (held)
            break;
    }
    render.Stop();
    EXPECT_EQ(f.synth.CountOf("event noteOn"), render.Blocks()) << "blocks were skipped, their notes lost";
    EXPECT_EQ(f.synth.CountOf("fault "), 0);
}

} // namespace

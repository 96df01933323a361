// AAX MIDI through the host into the scripted synth: notes as events, mapped controllers, pitch bend,
// channel pressure and program changes as parameter points, and their values on to the controller.
#include "HostFixture.h"

#include "support/LogTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Packet {
    uint32_t timestamp;
    unsigned char status, d1, d2;
    bool immediate = false;
};

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

const float kOneOver127 = 1.0f / 127.0f;
const std::string kCc127 = Number(127 * static_cast<double>(kOneOver127));

struct MidiCase {
    const char* name;
    const char* script;
    std::vector<Packet> packets;
    // Lines the processor logged in the block, and lines that must not start any line.
    std::vector<std::string> logged;
    std::vector<std::string> absent;
    // Lines logged once the host passed the values on to the controller.
    std::vector<std::string> afterTimer;
};

class MidiInput : public testing::TestWithParam<MidiCase> {};

TEST_P(MidiInput, ReachesTheProcessorAndTheController)
{
    const MidiCase& c = GetParam();
    HostFixture f(c.script);
    RenderBlock block(256);
    for (const Packet& p : c.packets)
        block.midi.Add(p.timestamp, p.status, p.d1, p.d2, p.immediate);
    f.synth.ClearLog();
    f.host->Process(block.Context());
    for (const auto& line : c.logged)
        EXPECT_TRUE(f.synth.Logged(line)) << line << "\n" << f.synth.Log();
    for (const auto& line : c.absent)
        EXPECT_FALSE(f.synth.Logged(line)) << line;
    f.synth.ClearLog();
    f.host->ParametersWakeup();
    for (const auto& line : c.afterTimer)
        EXPECT_TRUE(f.synth.Logged(line)) << line << "\n" << f.synth.Log();
    // The level parameter (5) may come from the processor's output on the host's timer meanwhile.
    if (c.afterTimer.empty()) {
        for (int id = 0; id < 5; ++id)
            EXPECT_FALSE(f.synth.Logged("setParamNormalized id=" + std::to_string(id) + " ")) << f.synth.Log();
    }
}

std::vector<Packet> ManyControllers(int count)
{
    std::vector<Packet> packets;
    for (int i = 0; i < count; ++i)
        packets.push_back({static_cast<uint32_t>(i), 0xB0, 7, static_cast<unsigned char>(i % 128)});
    return packets;
}

INSTANTIATE_TEST_SUITE_P(
    ScriptedSynth, MidiInput,
    testing::Values(
        MidiCase{"NoteOnFullVelocityLive", "", {{5, 0x90, 60, 127, true}},
                 {"event noteOn channel=0 pitch=60 velocity=1 offset=5 flags=1 note_id=-1"}, {}, {}},
        MidiCase{"NoteOnVelocityZeroStaysANoteOn", "", {{0, 0x90, 60, 0}},
                 {"event noteOn channel=0 pitch=60 velocity=0 offset=0 flags=0"}, {"event noteOff"}, {}},
        MidiCase{"NoteOffAndPolyPressure", "", {{3, 0x80, 60, 64}, {4, 0xA0, 60, 127}},
                 {"event noteOff channel=0 pitch=60 velocity=" + Number(64 * kOneOver127) + " offset=3",
                  "event polyPressure channel=0 pitch=60 pressure=1 offset=4"}, {}, {}},
        MidiCase{"DataBytesAreMasked", "", {{0, 0x90, 0xC5, 0xFF}},
                 {"event noteOn channel=0 pitch=69 velocity=1 offset=0"}, {}, {}},
        MidiCase{"ChannelSixteen", "", {{0, 0x9F, 60, 127}}, {"event noteOn channel=15 pitch=60"}, {}, {}},
        MidiCase{"ControllerAtItsTimestamp", "", {{10, 0xB0, 7, 127}},
                 {"change id=0 offset=10 value=" + kCc127}, {}, {"setParamNormalized id=0 value=" + kCc127}},
        MidiCase{"UnmappedController", "", {{0, 0xB0, 20, 127}}, {}, {"change "}, {}},
        MidiCase{"PitchBendUp", "", {{0, 0xE0, 0x7F, 0x7F}}, {"change id=2 offset=0 value=1"}, {},
                 {"setParamNormalized id=2 value=1"}},
        MidiCase{"PitchBendCentre", "", {{0, 0xE0, 0x00, 0x40}}, {"change id=2 offset=0 value=" + Number(8192.0 / 16383)},
                 {}, {"setParamNormalized id=2 value=" + Number(8192.0 / 16383)}},
        MidiCase{"ChannelPressure", "", {{7, 0xD0, 127, 0}}, {"change id=3 offset=7 value=" + kCc127}, {},
                 {"setParamNormalized id=3 value=" + kCc127}},
        MidiCase{"ProgramChangeOnItsStep", "", {{0, 0xC0, 3, 0}}, {"change id=4 offset=0 value=1"}, {},
                 {"setParamNormalized id=4 value=1"}},
        MidiCase{"ProgramChangeOneStep", "", {{0, 0xC0, 1, 0}}, {"change id=4 offset=0 value=" + Number(1.0 / 3)}, {},
                 {"setParamNormalized id=4 value=" + Number(1.0 / 3)}},
        MidiCase{"ProgramPastItsSteps", "", {{0, 0xC0, 5, 0}}, {}, {"change "}, {}},
        // As JUCE's controller: its parameters, units and program list only once connected.
        MidiCase{"ProgramChangeToAListPresentedOnceConnected", "params_at=connect", {{0, 0xC0, 1, 0}},
                 {"change id=4 offset=0 value=" + Number(1.0 / 3)}, {}, {"setParamNormalized id=4 value=" + Number(1.0 / 3)}},
        MidiCase{"ControllerMappedOnceConnected", "params_at=connect", {{3, 0xB0, 7, 127}},
                 {"change id=0 offset=3 value=" + kCc127}, {}, {"setParamNormalized id=0 value=" + kCc127}},
        MidiCase{"ProgramChangeWithoutProgramList", "program_list=0", {{0, 0xC0, 1, 0}}, {}, {"change "}, {}},
        MidiCase{"SystemMessagesIgnored", "", {{0, 0xF8, 0, 0}, {0, 0x45, 0, 0}}, {"process samples=256"},
                 {"change ", "event "}, {}},
        MidiCase{"NoEventBusDropsNotes", "event_in=0", {{0, 0x90, 60, 127}}, {"process samples=256"}, {"event "}, {}},
        MidiCase{"NoMidiMapping", "midi_mapping=0", {{0, 0xB0, 7, 127}, {0, 0xE0, 0x7F, 0x7F}}, {}, {"change "}, {}},
        MidiCase{"TwoControllersTheLaterWins", "", {{1, 0xB0, 7, 0}, {9, 0xB0, 7, 127}},
                 {"change id=0 offset=1 value=0", "change id=0 offset=9 value=" + kCc127}, {},
                 {"setParamNormalized id=0 value=" + kCc127}},
        MidiCase{"TwoHundredControllersAgainstTheRing", "", ManyControllers(200),
                 {"change id=0 offset=199 value=" + Number(71 * static_cast<double>(kOneOver127))}, {},
                 {"setParamNormalized id=0 value=" + Number(127 * static_cast<double>(kOneOver127))}}),
    [](const auto& info) { return std::string(info.param.name); });

// The plug-in presents two parameters more after it was started, maps a controller to one of them and tells
// the host of the new mapping: the tables stay as they were made, so that assignment is dropped, with the
// line that tells such drops; the controller mapped to a parameter presented at the start goes on.
TEST(MidiControllerTables, AnAssignmentToAParameterPresentedLaterIsDroppedWithItsLine)
{
    using namespace Vantrel::Testing;
    LogCapture log("bundle warning\n");
    HostFixture f("params=2 cc=*/7/0,*/1/3");
    ASSERT_TRUE(f.synth.Fire("present 2"));
    ASSERT_TRUE(f.synth.Fire("restart 0x20"));
    RenderBlock block(256);
    block.midi.Add(3, 0xB0, 1, 127);
    block.midi.Add(4, 0xB0, 7, 127);
    f.synth.ClearLog();
    f.host->Process(block.Context());
    EXPECT_TRUE(f.synth.Logged("change id=0 offset=4 value=" + kCc127)) << f.synth.Log();
    EXPECT_FALSE(f.synth.Logged("change id=3 ")) << f.synth.Log();
    f.synth.ClearLog();
    f.host->ParametersWakeup();
    EXPECT_TRUE(f.synth.Logged("setParamNormalized id=0 value=" + kCc127)) << f.synth.Log();
    EXPECT_FALSE(f.synth.Logged("setParamNormalized id=3 ")) << f.synth.Log();
    f.End();
    const std::string text = log.Text();
    EXPECT_EQ(CountOf(text, "parameters the plug-in presented when it was started"), 1u) << text;
    EXPECT_NE(text.find("Parameter id 3 is not among the 2 "), std::string::npos) << text;
}

} // namespace

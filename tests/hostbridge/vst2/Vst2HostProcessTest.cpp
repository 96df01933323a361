// Render blocks: sample rate, time information, MIDI both ways, channels.
#include "Vst2HostTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <limits>
#include <thread>

namespace {

using namespace Vantrel::Testing;

class Vst2Process : public Vst2HostTest {
protected:
    // The instrument's call log as (opcode, value) pairs.
    std::vector<std::pair<VstInt32, VstIntPtr>> Calls() const
    {
        // Only the first numCalls entries of the record are valid.
        std::vector<std::pair<VstInt32, VstIntPtr>> calls;
        const HalvionTestRecord& record = instrument.Record();
        for (int i = 0; i < record.numCalls; ++i)
            calls.emplace_back(record.calls[i].opcode, record.calls[i].value);
        return calls;
    }

    LogCapture log{""};
};

TEST_F(Vst2Process, SampleRateChangeSuspendsSetsAndResumesBeforeTheBlock)
{
    Open();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Step {
        float rate;
        bool changes;
    };
    // The first block's rate is new to the effect, and the same rate again changes nothing. NaN is
    // ignored, so the 44100 block after it still counts as no change.
    for (const Step step : {Step{48000.0f, true}, Step{48000.0f, false}, Step{44100.0f, true}, Step{nan, false},
                            Step{44100.0f, false}}) {
        instrument.ClearCalls();
        RenderBlock block(64, step.rate);
        host->Process(&block.context);
        using CallList = std::vector<std::pair<VstInt32, VstIntPtr>>;
        if (step.changes) {
            // A rate change suspends the effect, sets the rate, resumes it, and only then
            // processes the 64 frames; the rate travels in the float argument of effSetSampleRate.
            EXPECT_EQ(Calls(), (CallList{{effMainsChanged, 0}, {effSetSampleRate, 0}, {effMainsChanged, 1},
                                         {kHalvionProcessCall, 64}}));
            EXPECT_EQ(instrument.Record().calls[1].opt, step.rate);
        } else {
            EXPECT_EQ(Calls(), (CallList{{kHalvionProcessCall, 64}})) << step.rate;
        }
    }
}

TEST_F(Vst2Process, ThePacketsOfABlockAreOneEventListBeforeTheBlock)
{
    Open();
    RenderBlock block(128);
    // The first packet is flagged immediate, which must become the realtime flag on its event. The
    // program change has only two bytes, so its third byte stays 0.
    block.midiIn.packets = {MidiPacket(0, {0x90, 60, 100}, true), MidiPacket(17, {0x80, 60, 64}),
                            MidiPacket(99, {0xC0, 5})};
    host->Process(&block.context);

    std::vector<VstInt32> opcodes = instrument.Opcodes();
    opcodes.erase(opcodes.begin(), opcodes.begin() + 3);  // the first block's rate
    EXPECT_EQ(opcodes, (std::vector<VstInt32>{effProcessEvents, kHalvionProcessCall}));
    const HalvionTestRecord& record = instrument.Record();
    // All three packets travel in one effProcessEvents list, sent before processReplacing.
    EXPECT_EQ(record.lastEventListSize, 3);
    ASSERT_EQ(record.numEvents, 3);
    struct Expected {
        VstInt32 deltaFrames, flags;
        unsigned char data[3];
    };
    const Expected expected[] = {{0, kVstMidiEventIsRealtime, {0x90, 60, 100}}, {17, 0, {0x80, 60, 64}},
                                 {99, 0, {0xC0, 5, 0}}};
    for (int i = 0; i < 3; ++i) {
        const HalvionEventRecord& event = record.events[i];
        EXPECT_EQ(event.type, kVstMidiType);
        // byteSize is the full size of a VstMidiEvent.
        EXPECT_EQ(event.byteSize, static_cast<VstInt32>(sizeof(VstMidiEvent)));
        EXPECT_EQ(event.deltaFrames, expected[i].deltaFrames);
        EXPECT_EQ(event.flags, expected[i].flags);
        EXPECT_EQ(std::vector<unsigned char>(event.midiData, event.midiData + 3),
                  std::vector<unsigned char>(expected[i].data, expected[i].data + 3));
        // noteOffVelocity is copied from the third data byte for every event: 100, 64 and 0 here.
        EXPECT_EQ(event.noteOffVelocity, expected[i].data[2]);
    }
    // The note sounds on the instrument's two outputs.
    EXPECT_GT(block.Peak(0), 0.01f);

    // The next block's list holds only its own packets; a block without packets sends no list.
    instrument.ClearCalls();
    RenderBlock next(128);
    next.midiIn.packets = {MidiPacket(5, {0x80, 60, 0})};
    host->Process(&next.context);
    EXPECT_EQ(record.lastEventListSize, 1);
    RenderBlock empty(128);
    host->Process(&empty.context);
    // Only the first of the two later blocks sends a list, so there is one effProcessEvents call
    // since ClearCalls.
    EXPECT_EQ(instrument.CountOf(effProcessEvents), 1);
}

TEST(Vst2EventListRoom, PacketsBeyondItAreDroppedWithOneLogLine)
{
    TestInstrument instrument(VST2_TEST_INSTRUMENT);
    LogCapture log("midi error\n");
    RecordingOwner owner;
    CFakeHostVST2 host(&owner, instrument.Path());
    host.Init();
    RenderBlock block(256);
    // kRoom + 5 packets, with timestamps cycling below 256 so they stay inside the block.
    for (int32_t i = 0; i < CVst2EventList::kRoom + 5; ++i)
        block.midiIn.packets.push_back(MidiPacket(static_cast<uint32_t>(i % 256), {0xB0, 7, 100}));
    host.Process(&block.context);
    // The overflow is cut rather than sent in a second list: one list of exactly kRoom events,
    // then one process call.
    EXPECT_EQ(instrument.CountOf(effProcessEvents), 1);
    EXPECT_EQ(instrument.Record().lastEventListSize, CVst2EventList::kRoom);
    EXPECT_EQ(instrument.Record().numProcessCalls, 1);
    host.Quit();
    // One line for the whole block, counting 2053 = 2048 + 5 packets with 5 dropped.
    EXPECT_EQ(CountOf(log.Text(), "VST2 > 5 of 2053 MIDI packets of the block dropped: the event list holds 2048\n"),
              1u);
}

// An instrument that sorts the pointers of the list it is given, in place, still receives each
// block's own events in the blocks after.
TEST(Vst2EventListReordered, EachBlockStillCarriesItsOwnEvents)
{
    TestInstrument instrument(VST2_SORTS_EVENT_LIST);
    LogCapture log("");
    RecordingOwner owner;
    CFakeHostVST2 host(&owner, instrument.Path());
    host.Init();
    using Event = std::pair<VstInt32, int>;  // deltaFrames, note
    // Each block's packets, latest first, so that the instrument reorders every list it gets.
    const std::vector<std::vector<Event>> blocks = {
        {{90, 60}, {50, 62}, {10, 64}}, {{5, 65}}, {{120, 67}, {80, 69}, {40, 71}, {0, 72}}, {{70, 74}, {30, 76}},
        {{60, 77}, {20, 79}, {10, 81}},
    };
    // Each block's packets are given latest first, and the instrument sorts the list in place. The
    // expected order is therefore the reverse of the packets, and a list rebuilt from a previous
    // block's pointer order would show the wrong events.
    for (const std::vector<Event>& packets : blocks) {
        RenderBlock block(128);
        for (const auto& [time, note] : packets)
            block.midiIn.packets.push_back(
                MidiPacket(static_cast<uint32_t>(time), {0x90, static_cast<unsigned char>(note), 100}));
        // The count is reset so the record holds this block's events alone.
        instrument.Record().numEvents = 0;
        host.Process(&block.context);

        std::vector<Event> received;
        const HalvionTestRecord& record = instrument.Record();
        for (int i = 0; i < record.numEvents; ++i)
            received.emplace_back(record.events[i].deltaFrames, record.events[i].midiData[1]);
        const std::vector<Event> expected(packets.rbegin(), packets.rend());
        EXPECT_EQ(received, expected) << "the block of " << packets.size() << " events";
    }
    host.Quit();
}

// An instrument that keeps only the latest list of a block, as many do: what sounds is what the
// block's packets say.
class Vst2OneListPerBlock : public testing::Test {
protected:
    static constexpr int32_t kFrames = 4800;  // 100 ms at 48 kHz: enough to tell the notes apart

    // One Init per test, paired with Quit in TearDown.
    void SetUp() override
    {
        host->Init();
        host->AddInputChangeForProcessing(1, 0.0);  // the shortest release: a released note ends within the block
    }
    void TearDown() override { host->Quit(); }

    // Renders one block with these packets and gives it back.
    std::unique_ptr<RenderBlock> Render(std::vector<AAX_CMidiPacket> packets)
    {
        // The block lives on the heap because RenderBlock can be neither copied nor moved, and its
        // context points into it.
        auto block = std::make_unique<RenderBlock>(kFrames);
        block->midiIn.packets = std::move(packets);
        host->Process(&block->context);
        return block;
    }

    // The amplitude of MIDI note `note`'s tone in the block's first output.
    static double NoteLevel(const RenderBlock& block, int note)
    {
        // Equal-tempered pitch with note 69 at 440 Hz; note 60 gives 440 × 2^(-9/12), about 261.6
        // Hz.
        const double frequency = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        const std::vector<float>& samples = block.outputs[0];
        std::complex<double> sum;
        // One bin of a discrete Fourier transform at that frequency over the whole block. Twice
        // its magnitude divided by the sample count gives a sine's amplitude, so a sine of
        // amplitude 1 reads about 1.
        for (std::size_t i = 0; i < samples.size(); ++i)
            sum += static_cast<double>(samples[i]) *
                   std::polar(1.0, -2.0 * M_PI * frequency * static_cast<double>(i) / block.sampleRate);
        return 2.0 * std::abs(sum) / static_cast<double>(samples.size());
    }

    LogCapture log{""};
    TestInstrument instrument{VST2_LAST_EVENT_LIST};
    RecordingOwner owner;
    std::unique_ptr<CFakeHostVST2> host = std::make_unique<CFakeHostVST2>(&owner, instrument.Path());
};

// A note of velocity 100 at the instrument's default gain.
constexpr double kSounding = 0.25;
// Below this level a note counts as not sounding.
constexpr double kSilent = 0.05;

TEST_F(Vst2OneListPerBlock, AChordInOneBlockSoundsAllItsNotes)
{
    const auto block = Render({MidiPacket(0, {0x90, 60, 100}), MidiPacket(0, {0x90, 64, 100}),
                               MidiPacket(0, {0x90, 67, 100})});
    for (int note : {60, 64, 67})
        EXPECT_GT(NoteLevel(*block, note), kSounding) << note;
    EXPECT_LT(NoteLevel(*block, 72), kSilent);
}

TEST_F(Vst2OneListPerBlock, NoteOffSharingABlockWithTheNextNoteOnEndsTheNote)
{
    const auto first = Render({MidiPacket(0, {0x90, 60, 100})});
    EXPECT_GT(NoteLevel(*first, 60), kSounding);
    // The note off at frame 100 and the next note on at 200 share one list. With the shortest
    // release, note 60 must be gone in the following block while 64 still sounds.
    Render({MidiPacket(100, {0x80, 60, 0}), MidiPacket(200, {0x90, 64, 100})});
    const auto after = Render({});
    EXPECT_LT(NoteLevel(*after, 60), kSilent);
    EXPECT_GT(NoteLevel(*after, 64), kSounding);
}

TEST_F(Vst2Process, TimeInformationFromTheTransport)
{
    instrument.Setup().askTime = true;
    Open();
    struct Case {
        int64_t ticks;
        bool playing;
        double ppq;
        VstInt32 flags;
    };
    // 960000 ticks make one quarter note, so 2400000 gives 2.5 and -480000 gives -0.5. The two
    // flag values differ only in the bit set while playing.
    for (const Case c : {Case{960000, true, 1.0, 0x2602}, Case{0, false, 0.0, 0x2600}, Case{2400000, false, 2.5, 0x2600},
                         Case{-480000, true, -0.5, 0x2602}}) {
        RenderBlock block(32, 44100.0f);
        FakeTransport& transport = block.transportNode.transport;
        transport.ticks = c.ticks;
        transport.playing = c.playing;
        transport.tempo = 97.5;
        transport.numerator = 7;
        transport.denominator = 8;
        transport.sample = 123456789;
        host->Process(&block.context);
        const VstTimeInfo& time = instrument.Record().time;
        ASSERT_TRUE(instrument.Record().timeAnswered);
        EXPECT_DOUBLE_EQ(time.ppqPos, c.ppq);
        EXPECT_EQ(time.flags, c.flags);
        EXPECT_EQ(time.tempo, 97.5);
        EXPECT_EQ(time.timeSigNumerator, 7);
        EXPECT_EQ(time.timeSigDenominator, 8);
        EXPECT_EQ(time.samplePos, 123456789.0);
        EXPECT_EQ(time.sampleRate, 44100.0);
        // The bar start is 0 in every case.
        EXPECT_EQ(time.barStartPos, 0.0);
    }
}

TEST_F(Vst2Process, OnlyWellFormedMidiEventsGoOutWithTheirMessageLength)
{
    HalvionTestSetup& setup = instrument.Setup();
    const HalvionOutEvent events[] = {
        {kVstMidiType, 24, 3, {0x90, 60, 100, 0}},       // a short byteSize, as some plug-ins set
        {kVstMidiType, 32, 4, {0xC1, 5, 0x7F, 0x7F}},    // two bytes, whatever follows
        {kVstSysExType, 48, 5, {}},                      // sysex: not a MIDI packet
        {kVstMidiType, 32, 6, {0x3C, 1, 2, 0}},          // no status byte
        {kVstMidiType, 32, -1, {0x80, 60, 0, 0}},        // before the block
        {kVstMidiType, 32, 7, {0xF8, 0, 0, 0}},          // clock: one byte
        {kVstMidiType, 32, 8, {0x90, 60, 0x80, 0}},      // a data byte with its top bit set
        {kVstMidiType, 32, 9, {0xE0, 0, 0x40, 0}},       // pitch bend
    };
    std::copy(std::begin(events), std::end(events), setup.outEvents);
    setup.numOutEvents = 8;
    // The effect's out list also holds a null entry, which must yield no packet.
    setup.outListHasNull = true;
    Open();
    RenderBlock block(64);
    host->Process(&block.context);

    struct Packet {
        uint32_t timestamp, length;
        unsigned char data[4];
    };
    // Four of the eight events pass. The length follows the status byte: 3 for note on and pitch
    // bend, 2 for program change, 1 for clock. Bytes past that length are zeroed, as the 0x7F pair
    // after the program change shows.
    const Packet expected[] = {{3, 3, {0x90, 60, 100, 0}}, {4, 2, {0xC1, 5, 0, 0}}, {7, 1, {0xF8, 0, 0, 0}},
                               {9, 3, {0xE0, 0, 0x40, 0}}};
    ASSERT_EQ(block.midiOut.posted.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const AAX_CMidiPacket& packet = block.midiOut.posted[i];
        EXPECT_EQ(packet.mTimestamp, expected[i].timestamp);
        EXPECT_EQ(packet.mLength, expected[i].length);
        EXPECT_EQ(0, std::memcmp(packet.mData, expected[i].data, 4)) << i;
        // Posted packets are never immediate.
        EXPECT_FALSE(packet.mIsImmediate);
    }
}

TEST_F(Vst2Process, EventsSentOutsideTheBlockOrFromAnotherThreadAreDropped)
{
    HalvionTestSetup& setup = instrument.Setup();
    setup.outEvents[0] = {kVstMidiType, 32, 0, {0x90, 60, 100, 0}};
    setup.numOutEvents = 1;
    setup.sendFromOtherThread = true;
    Open();
    RenderBlock block(64);
    host->Process(&block.context);
    // The event the instrument sends from another thread during the block posts nothing.
    EXPECT_TRUE(block.midiOut.posted.empty());

    // After the block, as from the effect's editor or timer.
    VstMidiEvent event{kVstMidiType, 32, 0, 0, 0, 0, {char(0x90), 60, 100, 0}, 0, 0, 0, 0};
    VstEvents list{1, 0, {reinterpret_cast<VstEvent*>(&event), nullptr}};
    // Once the block is over, the callback still answers 0 and posts nothing.
    EXPECT_EQ(CFakeHostVST2::staticHostCallback(instrument.Record().effect, audioMasterProcessEvents, 0, 0, &list, 0), 0);
    EXPECT_TRUE(block.midiOut.posted.empty());
}

struct ChannelCase {
    VstInt32 inputs;
    VstInt32 outputs;
};

class Vst2Channels : public Vst2Process, public testing::WithParamInterface<ChannelCase> {};

TEST_P(Vst2Channels, EffectWritesItsOutputsAndTheRestIsSilenced)
{
    instrument.Setup().numInputs = GetParam().inputs;
    instrument.Setup().numOutputs = GetParam().outputs;
    Open();
    RenderBlock block(256);
    for (auto& input : block.inputs)
        std::fill(input.begin(), input.end(), 0.125f);
    block.midiIn.packets = {MidiPacket(0, {0x90, 69, 127})};
    host->Process(&block.context);
    // The effect fills at most the context's channels, so 34 and 40 outputs both fill all
    // kHostBridge_OutputChannels. With 1 output, every channel after the first is set to zero
    // rather than left at the stale 7.
    const int written = std::min(GetParam().outputs, kHostBridge_OutputChannels);
    for (int c = 0; c < kHostBridge_OutputChannels; ++c) {
        if (c < written)
            EXPECT_GT(block.Peak(c), 0.01f) << c;
        else
            EXPECT_TRUE(block.ChannelIs(c, 0.0f)) << c;
    }
    // processReplacing received the block's full 256 frames.
    EXPECT_EQ(instrument.Record().lastFrames, 256);
}

INSTANTIATE_TEST_SUITE_P(Counts, Vst2Channels,
                         testing::Values(ChannelCase{0, 2}, ChannelCase{2, 34}, ChannelCase{0, 40}, ChannelCase{4, 1},
                                         ChannelCase{0, 0}));

struct LengthCase {
    int32_t length;   // the block length the context gives
    VstInt32 outputs; // the effect's; more than the context's 34 need scratch channels
    int32_t processed;  // the frames processReplacing receives; -1 when the block is silenced instead
};

class Vst2BlockLength : public Vst2Process, public testing::WithParamInterface<LengthCase> {};

TEST_P(Vst2BlockLength, IsNeverNegativeAndBoundedByTheScratchChannels)
{
    const LengthCase c = GetParam();
    instrument.Setup().numOutputs = c.outputs;
    Open();
    const float stale = 0.25f;
    RenderBlock block(std::max(c.length, 64), 48000.0f, stale);  // the AAX host's buffers exist whatever the length
    block.length = c.length;
    // The block is processed twice; in the processing cases both calls must reach
    // processReplacing, so numProcessCalls is 2.
    host->Process(&block.context);
    host->Process(&block.context);
    const HalvionTestRecord& record = instrument.Record();
    // A length the scratch channels cannot hold for an effect with extra outputs is refused:
    // processReplacing is never called and every output is zeroed.
    if (c.processed < 0) {
        EXPECT_EQ(record.numProcessCalls, 0);
        for (int channel = 0; channel < kHostBridge_OutputChannels; ++channel)
            EXPECT_TRUE(block.ChannelIs(channel, 0.0f)) << channel;
        return;
    }
    EXPECT_EQ(record.numProcessCalls, 2);
    EXPECT_EQ(record.lastFrames, c.processed);
    if (c.processed == 0) {  // an empty block writes nothing
        for (int channel = 0; channel < kHostBridge_OutputChannels; ++channel)
            EXPECT_TRUE(block.ChannelIs(channel, stale)) << channel;
    }
}

// Negative lengths, down to the int32 minimum, process 0 frames. kScratchFrames + 1 fails only
// with 40 outputs, because 2 outputs fit the context's channels and need no scratch.
INSTANTIATE_TEST_SUITE_P(Lengths, Vst2BlockLength,
                         testing::Values(LengthCase{-1, 2, 0}, LengthCase{-1, 40, 0},
                                         LengthCase{std::numeric_limits<int32_t>::min(), 2, 0}, LengthCase{0, 2, 0},
                                         LengthCase{0, 40, 0}, LengthCase{CVst2ChannelMap::kScratchFrames, 40,
                                                                          CVst2ChannelMap::kScratchFrames},
                                         LengthCase{CVst2ChannelMap::kScratchFrames + 1, 40, -1},
                                         LengthCase{CVst2ChannelMap::kScratchFrames + 1, 2,
                                                    CVst2ChannelMap::kScratchFrames + 1}));

TEST_F(Vst2Process, SampleRateIsReadableFromAnyThread)
{
    instrument.Setup().askSampleRate = true;
    Open();
    AEffect* effect = instrument.Record().effect;
    // Before any block, the rate reads 0.
    EXPECT_EQ(CFakeHostVST2::staticHostCallback(effect, audioMasterGetSampleRate, 0, 0, nullptr, 0), 0);
    std::atomic<bool> done{false};
    std::thread render([&] {
        for (float rate : {44100.0f, 48000.0f, 96000.0f, 48000.0f}) {
            RenderBlock block(16, rate);
            host->Process(&block.context);
        }
        done = true;
    });
    // Reads made while the render thread changes rates must give one of the rates set or 0, never
    // a torn value.
    while (!done) {
        const VstIntPtr rate = CFakeHostVST2::staticHostCallback(effect, audioMasterGetSampleRate, 0, 0, nullptr, 0);
        EXPECT_TRUE(rate == 0 || rate == 44100 || rate == 48000 || rate == 96000) << rate;
    }
    render.join();
    // The instrument's own query during the last block saw that block's 48000.
    EXPECT_EQ(instrument.Record().sampleRateAnswer, 48000);
}

TEST(Vst2ProcessWithoutEffect, SilencesTheOutputs)
{
    RecordingOwner owner;
    CFakeHostVST2 host(&owner, "");
    RenderBlock block(64);
    // Without an effect the host zeroes every output, overwriting the stale 7.
    host.Process(&block.context);
    for (int c = 0; c < kHostBridge_OutputChannels; ++c)
        EXPECT_TRUE(block.ChannelIs(c, 0.0f)) << c;
}

} // namespace

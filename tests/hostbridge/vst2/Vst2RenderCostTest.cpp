// What a render block costs the render thread in the VST 2 host: no allocation, no lock and no GUI call,
// with the effect asking for time, sample rate, a window size and sending MIDI from inside processReplacing.
#include "CFakeHostVST2.h"
#include "Vst2TestSupport.h"
#include "support/CallCounting.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace Vantrel::Testing;

TEST(Vst2RenderCost, BlocksNeitherAllocateNorLockWithLoggingOff)
{
    TestInstrument instrument(VST2_TEST_INSTRUMENT);
    HalvionTestSetup& setup = instrument.Setup();
    setup.askTime = true;
    setup.askSampleRate = true;
    setup.sizeWindowWidth = 300;
    setup.sizeWindowHeight = 200;
    setup.outEvents[0] = {kVstMidiType, 32, 0, {0x90, 60, 100, 0}};
    setup.outEvents[1] = {kVstSysExType, 48, 1, {}};
    setup.numOutEvents = 2;
    LogCapture log("");
    RecordingOwner owner;
    CFakeHostVST2 host(&owner, instrument.Path());
    host.Init();
    FakeViewContainer container;
    host.CreateGUI(&container);

    std::vector<std::unique_ptr<RenderBlock>> blocks;
    for (float rate : {44100.0f, 44100.0f, 48000.0f, 48000.0f}) {
        blocks.push_back(std::make_unique<RenderBlock>(256, rate));
        blocks.back()->midiIn.packets = {MidiPacket(0, {0x90, 64, 90}, true), MidiPacket(100, {0x80, 64, 0}),
                                         MidiPacket(200, {0xB0, 7, 100})};
    }
    int allocations = -1, locks = -1;
    std::thread render([&] {
        Counting counting;
        for (auto& block : blocks)
            host.Process(&block->context);
        allocations = counting.Allocations();
        locks = counting.Locks();
    });
    render.join();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
    EXPECT_EQ(instrument.Record().numProcessCalls, 4);
    EXPECT_EQ(blocks.back()->midiOut.posted.size(), 1u);
    // The window size the effect asked for reaches the view container at the GUI's next timer, on this thread.
    EXPECT_TRUE(container.sizes.empty());
    host.TimerWakeup();
    EXPECT_EQ(container.sizes, (std::vector<std::pair<float, float>>{{200.0f, 300.0f}}));
    host.CloseEditor();
    host.Quit();
}

} // namespace

// What a render block costs the render thread in the host's own code: no allocation and no lock, with
// notes, controllers, a program change, changes from the main thread, processor output and a block
// longer than the processor's set-up size, while logging is off.
#include "HostFixture.h"

#include "support/CallCounting.h"

#include <gtest/gtest.h>

namespace {

using Vantrel::Testing::Counting;

void FillMidi(RenderBlock& block)
{
    block.midi.packets.clear();
    block.midi.Add(0, 0x90, 60, 100);
    block.midi.Add(10, 0xB0, 7, 64);
    block.midi.Add(20, 0xE0, 0, 0x40);
    block.midi.Add(30, 0xD0, 80);
    block.midi.Add(40, 0xC0, 2);
    block.midi.Add(700, 0x80, 60, 0);
}

TEST(RenderCost, ABlockNeitherAllocatesNorLocks)
{
    HostFixture f("log_process=0");
    auto block = std::make_unique<RenderBlock>(1024);
    FillMidi(*block);
    f.host->Process(block->Context()); // first block: processing starts
    f.host->ParametersWakeup();

    for (int32_t length : {128, 1024}) {
        block->length = length;
        FillMidi(*block);
        f.host->AddInputChangeForProcessing(0, 0.5);
        f.host->AddInputChangeForProcessing(1, 0.25);
        HostBridge_AlgContext* context = block->Context();
        Counting counting;
        f.host->Process(context);
        EXPECT_EQ(counting.Allocations(), 0) << "block of " << length;
        EXPECT_EQ(counting.Locks(), 0) << "block of " << length;
    }
    EXPECT_GT(block->Peak(0), 0.0f);
}

} // namespace

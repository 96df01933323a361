// The effect's state in the AAX chunk: its size, its bytes, and what a lying effect cannot do to them.
#include "Vst2HostTest.h"

#include "GuardedChunkRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace Vantrel::Testing;
using Vantrel::AAXHost::GuardedChunkRecord;

// A chunk record whose data area has the room a size query reported; `size` is the room in, the state
// size out.
struct ChunkArea {
    // A negative room is raised to zero only for the record's allocation. `size` keeps the value
    // as given, so the host sees it unchanged.
    explicit ChunkArea(int32_t room) : size(room), record(static_cast<uint32_t>(std::max(room, 0))) {}
    unsigned char* Data() { return reinterpret_cast<unsigned char*>(record.Record()->fData); }
    // True when the host wrote no byte of the data area. The tests read this as "nothing written".
    bool Untouched() const { return record.UntouchedFrom(0); }
    int32_t size;
    GuardedChunkRecord record;
};

class Vst2State : public Vst2HostTest {
protected:
    int32_t SizeQuery()
    {
        // Starts at -1, so a query that leaves the size alone returns -1 rather than a plausible
        // size.
        int32_t size = -1;
        // A null data pointer asks only for the size the state needs.
        host->GetState(&size, nullptr);
        return size;
    }

    // Captures the fakehost source's error lines, which the growth test searches.
    LogCapture log{"fakehost error\n"};
};

TEST_F(Vst2State, ChunkRoundTripAddsAndRemovesTheRecordSize)
{
    instrument.Setup().chunkSize = 100;
    Open();
    host->AddInputChangeForProcessing(0, 0.9);
    // 160 is the effect's 100 chunk bytes plus the 60 the record adds. 60 is also the whole size
    // of an empty state further down.
    ASSERT_EQ(SizeQuery(), 160);
    ChunkArea area(160);
    host->GetState(&area.size, area.Data());
    EXPECT_EQ(area.size, 160);
    EXPECT_TRUE(area.record.GuardsIntact());
    EXPECT_EQ(std::memcmp(area.Data(), "HVN2", 4), 0);

    // Moves parameter 0 off 0.9 so that the restore below has something to undo.
    host->AddInputChangeForProcessing(0, 0.1);
    host->SetState(area.size, area.Data());
    // The effect gets back exactly its 100 bytes, and they equal the first 100 of the area the
    // host wrote.
    EXPECT_EQ(instrument.Record().setChunkLength, 100);
    EXPECT_EQ(std::memcmp(instrument.Record().setChunkBytes, area.Data(), 100), 0);
    std::string name;
    float value = 0.0f;
    host->GetParameterInfo(0, &name, &value);
    // The 0.9 saved before the 0.1 change comes back.
    EXPECT_FLOAT_EQ(value, 0.9f);
}

TEST_F(Vst2State, AChunkThatOutgrewTheRoomSinceTheSizeQueryIsCopiedAsTheQueryReadItAndOneThatShrankAsItIsNow)
{
    // Each read of the chunk adds `growth`: the query reads 100, giving 160; the copy reads 150 or
    // 60, giving 210 or 120 against a room of 160.
    for (const VstInt32 growth : {50, -40}) {
        instrument.Setup().chunkSize = 100;
        instrument.Setup().chunkGrowth = growth;
        Open();
        ASSERT_EQ(SizeQuery(), 160) << growth;
        ChunkArea area(160);
        EXPECT_TRUE(host->GetState(&area.size, area.Data())) << growth;
        // Grown to 210, the copy does not fit, so the 160 the query read is written. Shrunk to
        // 120, it fits and is written as it is now.
        EXPECT_EQ(area.size, growth > 0 ? 160 : 160 + growth) << growth;
        EXPECT_TRUE(area.record.GuardsIntact()) << growth;
        // Nothing past the reported size is written.
        EXPECT_TRUE(area.record.UntouchedFrom(static_cast<size_t>(area.size))) << growth;

        // Without a size query the copy reads the chunk again: grown, it no longer fits the room.
        ChunkArea again(160);
        // This is the third read: 200 or 20 chunk bytes, so 260 or 80. Only the shrunk case fits
        // and succeeds.
        EXPECT_EQ(host->GetState(&again.size, again.Data()), growth < 0) << growth;
        EXPECT_EQ(again.size, 160 + 2 * growth) << growth;
        EXPECT_TRUE(again.record.GuardsIntact()) << growth;
        EXPECT_EQ(again.Untouched(), growth > 0) << growth;
        // The host is dropped before the next growth so that Open starts a fresh one on the reset
        // chunk.
        host->Quit();
        host.reset();
    }
    // The grown case's refusal of 260 against 160.
    EXPECT_NE(log.Text().find("| fakehost        | error  | State of size 260 does not fit the room of 160 (it grew since its "
                              "size was asked, or none was asked, and no kept state fits): nothing written"),
              std::string::npos);
}

TEST_F(Vst2State, ACopyWithoutSizeQueryReadsTheStateAfreshWithinItsRoom)
{
    instrument.Setup().chunkSize = 100;
    Open();
    // 159 is one byte short of the 160 needed; 1000 leaves plenty of room.
    for (const int32_t room : {159, 1000}) {
        ChunkArea area(room);
        host->GetState(&area.size, area.Data());
        EXPECT_EQ(area.size, 160) << room;
        EXPECT_TRUE(area.record.GuardsIntact()) << room;
        EXPECT_EQ(area.Untouched(), room < 160) << room;
        if (room >= 160) {
            EXPECT_EQ(std::memcmp(area.Data(), "HVN2", 4), 0);
        }
    }
}

// The chunk answer the effect gives: a null pointer or not, and whether its length is `answer`.
struct LyingChunk {
    bool isNull;
    bool lies;
    VstInt32 answer;
};

class Vst2LyingChunk : public Vst2State, public testing::WithParamInterface<LyingChunk> {};

TEST_P(Vst2LyingChunk, IsAnEmptyStateAndWritesNothing)
{
    instrument.Setup().chunkIsNull = GetParam().isNull;
    instrument.Setup().chunkLengthLies = GetParam().lies;
    instrument.Setup().chunkLengthAnswer = GetParam().answer;
    Open();
    // Every case collapses to the 60-byte state that carries no effect bytes.
    EXPECT_EQ(SizeQuery(), 60);
    ChunkArea area(160);
    host->GetState(&area.size, area.Data());
    EXPECT_EQ(area.size, 60);
    EXPECT_TRUE(area.record.GuardsIntact());
    // The 60 bytes are all zero, and nothing past them is touched.
    EXPECT_TRUE(std::all_of(area.Data(), area.Data() + 60, [](unsigned char b) { return b == 0; }));
    EXPECT_TRUE(area.record.UntouchedFrom(60));
}

INSTANTIATE_TEST_SUITE_P(Chunks, Vst2LyingChunk,
                         testing::Values(LyingChunk{true, false, 0}, LyingChunk{false, true, -5},
                                         LyingChunk{false, true, 0}, LyingChunk{true, true, 1000}));

TEST_F(Vst2State, SizeWithoutPayloadIsNotPassedOn)
{
    Open();
    unsigned char data[4] = {};
    // Sizes below 60 cannot hold the record, and a size without data has nothing to read. Both are
    // refused.
    for (int32_t size : {-1, 0, 59})
        EXPECT_FALSE(host->SetState(size, data)) << size;
    EXPECT_FALSE(host->SetState(100, nullptr));
    // Exactly 60 is an empty state: it is accepted but reaches no effSetChunk.
    EXPECT_TRUE(host->SetState(60, data)) << "an empty state: nothing to restore";
    EXPECT_EQ(instrument.CountOf(effSetChunk), 0);
}

TEST_F(Vst2State, EffectWithoutChunksKeepsItsParameterValues)
{
    instrument.Setup().numParams = 3;
    Open();
    // The instrument keeps a chunk; take its flag away as an effect without one has.
    instrument.Record().effect->flags &= ~effFlagsProgramChunks;
    host->AddInputChangeForProcessing(2, 0.625);
    ASSERT_EQ(SizeQuery(), 60 + 12);
    ChunkArea area(72);
    host->GetState(&area.size, area.Data());
    EXPECT_TRUE(area.record.GuardsIntact());
    host->AddInputChangeForProcessing(2, 0.0);
    EXPECT_TRUE(host->SetState(area.size, area.Data()));
    std::string name;
    float value = 0.0f;
    host->GetParameterInfo(2, &name, &value);
    EXPECT_FLOAT_EQ(value, 0.625f);
    // No chunk was ever asked for.
    EXPECT_EQ(instrument.CountOf(effGetChunk), 0);
}

} // namespace

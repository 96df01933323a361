// The effect's state in the AAX chunk: its size, its bytes, and what a lying effect cannot do to them.
#include "Vst2HostTest.h"

#include "GuardedChunkRecord.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Vantrel::Testing;
using Vantrel::AAXHost::GuardedChunkRecord;

// An AAX chunk's record with room for `reported` - 60 data bytes, between guard bytes; `size` is its size
// field, holding `reported`, and Data() its data area, as the effect hands them to the host.
struct ChunkArea : GuardedChunkRecord {
    explicit ChunkArea(int32_t reported) : GuardedChunkRecord(static_cast<uint32_t>(std::max(reported - 60, 0)))
    {
        size = reported;
    }
    unsigned char* Data() { return reinterpret_cast<unsigned char*>(Record()->fData); }
    int32_t& size = Record()->fSize;
};

class Vst2State : public Vst2HostTest {
protected:
    int32_t SizeQuery()
    {
        int32_t size = -1;
        host->GetState(&size, nullptr);
        return size;
    }

    LogCapture log{"fakehost error\n"};
};

TEST_F(Vst2State, ChunkRoundTripAddsAndRemovesTheRecordSize)
{
    instrument.Setup().chunkSize = 100;
    Open();
    host->AddInputChangeForProcessing(0, 0.9);
    ASSERT_EQ(SizeQuery(), 160);
    ChunkArea area(160);
    host->GetState(&area.size, area.Data());
    EXPECT_EQ(area.size, 160);
    EXPECT_TRUE(area.GuardsIntact());
    EXPECT_EQ(std::memcmp(area.Data(), "HVN2", 4), 0);

    host->AddInputChangeForProcessing(0, 0.1);
    host->SetState(area.size, area.Data());
    EXPECT_EQ(instrument.Record().setChunkLength, 100);
    EXPECT_EQ(std::memcmp(instrument.Record().setChunkBytes, area.Data(), 100), 0);
    std::string name;
    float value = 0.0f;
    host->GetParameterInfo(0, &name, &value);
    EXPECT_FLOAT_EQ(value, 0.9f);
}

TEST_F(Vst2State, ChunkThatGrewAfterTheSizeQueryStaysInsideTheChunk)
{
    instrument.Setup().chunkSize = 100;
    instrument.Setup().chunkGrowth = 50;
    Open();
    ASSERT_EQ(SizeQuery(), 160);
    ChunkArea area(160);
    host->GetState(&area.size, area.Data());  // the effect now hands 150 bytes
    EXPECT_TRUE(area.GuardsIntact());
    EXPECT_EQ(area.size, 160);
    EXPECT_NE(log.Text().find("| fakehost        | error  | Effect state grew from 100 to 150 bytes"), std::string::npos);
}

TEST_F(Vst2State, ChunkThatShrankReportsWhatWasWritten)
{
    instrument.Setup().chunkSize = 100;
    instrument.Setup().chunkGrowth = -40;
    Open();
    ASSERT_EQ(SizeQuery(), 160);
    ChunkArea area(160);
    host->GetState(&area.size, area.Data());
    EXPECT_EQ(area.size, 120);
    EXPECT_TRUE(area.UntouchedFrom(60));
}

TEST_F(Vst2State, ChunkAreaWithoutSizeQueryGetsNothing)
{
    Open();
    ChunkArea area(1000);
    host->GetState(&area.size, area.Data());
    EXPECT_EQ(area.size, 60);
    EXPECT_TRUE(area.UntouchedFrom(0));
}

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
    EXPECT_EQ(SizeQuery(), 60);
    ChunkArea area(160);
    host->GetState(&area.size, area.Data());
    EXPECT_EQ(area.size, 60);
    EXPECT_TRUE(area.UntouchedFrom(0) && area.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(Chunks, Vst2LyingChunk,
                         testing::Values(LyingChunk{true, false, 0}, LyingChunk{false, true, -5},
                                         LyingChunk{false, true, 0}, LyingChunk{true, true, 1000}));

TEST_F(Vst2State, SizeWithoutPayloadIsNotPassedOn)
{
    Open();
    unsigned char data[4] = {};
    for (int32_t size : {-1, 0, 59, 60})
        host->SetState(size, data);
    host->SetState(100, nullptr);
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
    EXPECT_TRUE(area.GuardsIntact());
    host->AddInputChangeForProcessing(2, 0.0);
    host->SetState(area.size, area.Data());
    std::string name;
    float value = 0.0f;
    host->GetParameterInfo(2, &name, &value);
    EXPECT_FLOAT_EQ(value, 0.625f);
    EXPECT_EQ(instrument.CountOf(effGetChunk), 0);
}

} // namespace

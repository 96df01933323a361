// The effect's state in the AAX chunk: its size, its bytes, and what a lying effect cannot do to them.
#include "Vst2HostTest.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Vantrel::Testing;

constexpr unsigned char kGuard = 0xA5;
constexpr std::size_t kGuardBytes = 64;

// An AAX chunk's data area with room for `reported` - 60 bytes, followed by guard bytes; its size field
// holds `reported`.
struct ChunkArea {
    explicit ChunkArea(int32_t reported)
        : size(reported), bytes(static_cast<std::size_t>(std::max(reported - 60, 0)) + kGuardBytes, kGuard)
    {
    }
    bool GuardIntact() const
    {
        return std::all_of(bytes.end() - kGuardBytes, bytes.end(), [](unsigned char b) { return b == kGuard; });
    }
    int32_t size;
    std::vector<unsigned char> bytes;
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
    host->GetState(&area.size, area.bytes.data());
    EXPECT_EQ(area.size, 160);
    EXPECT_TRUE(area.GuardIntact());
    EXPECT_EQ(std::memcmp(area.bytes.data(), "HVN2", 4), 0);

    host->AddInputChangeForProcessing(0, 0.1);
    host->SetState(area.size, area.bytes.data());
    EXPECT_EQ(instrument.Record().setChunkLength, 100);
    EXPECT_EQ(std::memcmp(instrument.Record().setChunkBytes, area.bytes.data(), 100), 0);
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
    host->GetState(&area.size, area.bytes.data());  // the effect now hands 150 bytes
    EXPECT_TRUE(area.GuardIntact());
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
    host->GetState(&area.size, area.bytes.data());
    EXPECT_EQ(area.size, 120);
    EXPECT_EQ(area.bytes[60], kGuard);
}

TEST_F(Vst2State, ChunkAreaWithoutSizeQueryGetsNothing)
{
    Open();
    ChunkArea area(1000);
    host->GetState(&area.size, area.bytes.data());
    EXPECT_EQ(area.size, 60);
    EXPECT_EQ(area.bytes[0], kGuard);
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
    host->GetState(&area.size, area.bytes.data());
    EXPECT_EQ(area.size, 60);
    EXPECT_TRUE(std::all_of(area.bytes.begin(), area.bytes.end(), [](unsigned char b) { return b == kGuard; }));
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
    host->GetState(&area.size, area.bytes.data());
    EXPECT_TRUE(area.GuardIntact());
    host->AddInputChangeForProcessing(2, 0.0);
    host->SetState(area.size, area.bytes.data());
    std::string name;
    float value = 0.0f;
    host->GetParameterInfo(2, &name, &value);
    EXPECT_FLOAT_EQ(value, 0.625f);
    EXPECT_EQ(instrument.CountOf(effGetChunk), 0);
}

} // namespace

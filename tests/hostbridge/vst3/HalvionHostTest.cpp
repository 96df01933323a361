// The host against an instrument that another framework built: Halvion V3, made with JUCE.
#include "HalvionSession.h"

#include "platform/Process.h"
#include "support/LogTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace Vantrel::Testing;

// Half a second at the 48000 Hz rate given to JUCE's host; the note starts at sample 2400 and
// stops at sample 14400, both inside that span.
constexpr int64_t kSamples = 24000;
const std::vector<MidiAt> kNote = {{2400, 0x90, 0x45, 0x64}, {14400, 0x80, 0x45, 0x00}};

// Left channel of what JUCE's own VST 3 host renders from the same notes, in blocks of 256.
std::vector<float> RenderWithJuce()
{
    TempFolder folder;
    std::vector<std::string> arguments{JUCE_VST3_PEER_HOST, "--plugin", HALVION_VST3_BUNDLE, "--out", folder / "out.raw",
                                       "--rate", "48000", "--block", "256", "--samples", std::to_string(kSamples)};
    // Room for one "sample:status:data:data" argument, such as "2400:90:45:64" for the first
    // event.
    char midi[32];
    for (const auto& m : kNote) {
        std::snprintf(midi, sizeof midi, "%lld:%02x:%02x:%02x", static_cast<long long>(m.sample), m.status, m.d1, m.d2);
        arguments.insert(arguments.end(), {"--midi", midi});
    }
    // An empty result makes the size assertion in the test fail with its message about JUCE's
    // host.
    if (Vantrel::Platform::RunProgramAndWait(JUCE_VST3_PEER_HOST, arguments).exitCode != 0)
        return {};
    const std::string bytes = ReadFile(folder / "out.raw");
    // The file holds interleaved stereo floats, so each frame is 2 * sizeof(float) bytes and its
    // left sample is the first of the pair; trailing bytes short of a whole frame are dropped.
    std::vector<float> left(bytes.size() / (2 * sizeof(float)));
    for (size_t i = 0; i < left.size(); ++i)
        std::memcpy(&left[i], bytes.data() + 2 * sizeof(float) * i, sizeof(float));
    return left;
}

// Stops at the vector's end when `end` runs past it; an empty range gives 0.
float Peak(const std::vector<float>& samples, size_t begin, size_t end)
{
    float peak = 0;
    for (size_t i = begin; i < end && i < samples.size(); ++i)
        peak = std::max(peak, std::abs(samples[i]));
    return peak;
}

TEST(Halvion, ANoteSoundsAsUnderJucesOwnHostAlsoInLongBlocks)
{
    const std::vector<float> juce = RenderWithJuce();
    ASSERT_EQ(juce.size(), static_cast<size_t>(kSamples)) << "JUCE's host failed";
    // The reference must be audible while the note is held, so the comparison below cannot pass on
    // two silent renders.
    ASSERT_GT(Peak(juce, 2400, 14400), 0.05f);
    // 24000 is not a multiple of 1024 or 4096: for 4096 that is five full blocks and one of 3520
    // samples, which tests a short last block.
    for (int32_t blockSize : {256, 1024, 4096}) {
        HalvionSession session;
        const std::vector<float> ours = session.Render(kNote, kSamples, blockSize);
        ASSERT_EQ(ours.size(), juce.size());
        float difference = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            difference = std::max(difference, std::abs(ours[i] - juce[i]));
        EXPECT_LT(difference, 1e-4f) << "blocks of " << blockSize;
        // Nothing may sound before the note-on at sample 2400.
        EXPECT_EQ(Peak(ours, 0, 2400), 0.0f);
    }
}

// More gain changes before a block than a queue holds, the last one 0: the block plays that last one, so a
// note in it is silent. JUCE's controller has its parameters only once connected.
TEST(Halvion, TheLastOfManyChangesBeforeABlockIsTheOneItPlays)
{
    HalvionSession session;
    // 600 changes to parameter 0, with values cycling through 0.5 to 0.99, all queued before one
    // block.
    for (int i = 0; i < 600; ++i)
        session.host->AddInputChangeForProcessing(0, 0.5 + (i % 50) / 100.0);
    session.host->AddInputChangeForProcessing(0, 0.0);
    // One block of 256 samples with the note starting at its first sample.
    const std::vector<float> played = session.Render({{0, 0x90, 0x45, 0x64}}, 256, 256);
    EXPECT_EQ(Peak(played, 0, played.size()), 0.0f);
    // The note from the first render is still held, so raising the gain alone makes it sound.
    session.host->AddInputChangeForProcessing(0, 0.7);
    const std::vector<float> louder = session.Render({}, 256, 256);
    EXPECT_GT(Peak(louder, 0, louder.size()), 0.0f) << "the note sounds once the gain is up again";
}

TEST(Halvion, IdentifiesItselfAndItsParameterIdsAreTheirIndices)
{
    CapturedOutput output;
    TempFolder folder;
    FreshEngine(folder, "fakehost debug\n");
    {
        HalvionSession session;
        EXPECT_EQ(session.host->GetVendorString(), "Vantrel");
        EXPECT_EQ(session.host->GetVendorVersion(), "1.1.4");
        const int32_t count = session.host->GetParameterCount();
        ASSERT_GE(count, 4);
        std::string name;
        float value = 0;
        for (int32_t i = 0; i < count; ++i)
            EXPECT_NO_THROW(session.host->GetParameterInfo(static_cast<uint32_t>(i), &name, &value)) << i;
        // Index 0 must both succeed and be the gain parameter, named "Gain" with 0.7 as its value.
        ASSERT_TRUE(session.host->GetParameterInfo(0, &name, &value));
        EXPECT_EQ(name, "Gain");
        EXPECT_FLOAT_EQ(value, 0.7f);
    }
    EndEngine();
}

TEST(Halvion, StateRoundTrips)
{
    HalvionSession session;
    int32_t size = 0;
    // A null buffer asks only for the size; the second call fills a buffer of that size.
    session.host->GetState(&size, nullptr);
    std::vector<unsigned char> saved(static_cast<size_t>(size));
    session.host->GetState(&size, saved.data());
    // More than the host's own overhead, so the plug-in put data of its own into the state.
    ASSERT_GT(size, kHostBridge_StateSizeOverhead);

    session.host->SetParameter(0, 0.1);
    // Queued for the processor as well as set on the controller, then rendered so the processor
    // takes the new gain.
    session.host->AddInputChangeForProcessing(0, 0.1);
    session.Render({}, 256, 256);
    int32_t changedSize = 0;
    session.host->GetState(&changedSize, nullptr);
    std::vector<unsigned char> changed(static_cast<size_t>(changedSize));
    session.host->GetState(&changedSize, changed.data());
    EXPECT_NE(changed, saved) << "the gain is part of the state";

    // Restores the first snapshot with its own size; the state read back afterwards must match it
    // byte for byte.
    EXPECT_TRUE(session.host->SetState(size, saved.data()));
    int32_t restoredSize = 0;
    session.host->GetState(&restoredSize, nullptr);
    std::vector<unsigned char> restored(static_cast<size_t>(restoredSize));
    session.host->GetState(&restoredSize, restored.data());
    EXPECT_EQ(restored, saved);
}

} // namespace

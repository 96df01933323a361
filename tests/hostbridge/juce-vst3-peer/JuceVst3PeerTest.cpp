// Both VST 3 instruments under JUCE's VST 3 hosting: proof that another host hears what they play.

#include "platform/Process.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kNoteOn = 4800;   // 0.1 s of silence first
constexpr int kNoteOff = 28800; // 0.5 s of note
constexpr int kSamples = 48000; // then the release, which both instruments end within 0.3 s

struct Instrument
{
	const char* name;
	const char* bundle;
};

// Index 1, the scripted synth, is the instrument the controller test below uses.
const Instrument kInstruments[] = {{"HalvionV3", HALVION_VST3_BUNDLE}, {"ScriptedSynth", SCRIPTED_SYNTH_BUNDLE}};

// Channel 0 of what the peer host rendered, or empty when it failed.
std::vector<float> RenderWithPeer(const Instrument& instrument, const std::vector<std::string>& extra)
{
	Vantrel::Testing::TempFolder folder;
	// The peer host writes into a temporary folder, which goes away when this function returns.
	std::vector<std::string> arguments {JUCE_VST3_PEER_HOST, "--plugin", instrument.bundle, "--out", folder / "out.raw",
	                                    "--rate", std::to_string(kRate), "--block", "256", "--samples",
	                                    std::to_string(kSamples)};
	arguments.insert(arguments.end(), extra.begin(), extra.end());
	if (Vantrel::Platform::RunProgramAndWait(JUCE_VST3_PEER_HOST, arguments).exitCode != 0)
		return {};
	auto bytes = Vantrel::Testing::ReadFile(folder / "out.raw");
	// Two channels of 48000 floats make 384000 bytes; any other size counts as a failed render.
	if (bytes.size() != sizeof(float) * kChannels * kSamples)
		return {};
	std::vector<float> channel(kSamples);
	// Frames are interleaved, so channel 0 of frame i starts at byte 8 i.
	for (int i = 0; i < kSamples; ++i)
		std::memcpy(&channel[i], bytes.data() + sizeof(float) * kChannels * i, sizeof(float));
	return channel;
}

float Peak(const std::vector<float>& samples, int begin, int end)
{
	float peak = 0.0f;
	// The peak starts at 0, so an empty range has a peak of 0.
	for (int i = begin; i < end; ++i)
		peak = std::max(peak, std::abs(samples[i]));
	return peak;
}

// Rising zero crossings per second.
double Frequency(const std::vector<float>& samples, int begin, int end)
{
	int crossings = 0;
	for (int i = begin + 1; i < end; ++i)
		if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
			++crossings;
	// For example, a 440 Hz tone over 21600 samples (0.45 s) rises through zero about 198 times,
	// and 198 * 48000 / 21600 = 440.
	return crossings * static_cast<double>(kRate) / (end - begin);
}

std::vector<std::string> NoteA4()
{
	// A MIDI note on (0x90) of key 0x45, which is 69 or A4, with velocity 0x64 at kNoteOn, then a
	// note off (0x80) at kNoteOff.
	return {"--midi", std::to_string(kNoteOn) + ":90:45:64", "--midi", std::to_string(kNoteOff) + ":80:45:00"};
}

class JuceVst3PeerTest : public testing::TestWithParam<Instrument> {};

TEST_P(JuceVst3PeerTest, NoteSoundsAtItsPitchAndEnds)
{
	auto out = RenderWithPeer(GetParam(), NoteA4());
	ASSERT_EQ(out.size(), static_cast<size_t>(kSamples)) << "the peer host failed";
	EXPECT_EQ(Peak(out, 0, kNoteOn), 0.0f);
	// Skips the first 2400 samples (50 ms) of the note.
	EXPECT_GT(Peak(out, kNoteOn + 2400, kNoteOff), 0.05f);
	// A 2% tolerance on 440 Hz accepts 431.2 to 448.8 Hz.
	EXPECT_NEAR(Frequency(out, kNoteOn + 2400, kNoteOff), 440.0, 440.0 * 0.02);
	// The last 50 ms of the render must have died away.
	EXPECT_LT(Peak(out, kSamples - 2400, kSamples), 1e-4f);
}

TEST_P(JuceVst3PeerTest, GainParameterAtZeroSilencesTheNote)
{
	auto extra = NoteA4();
	// Sets parameter 0 to normalized value 0 for the whole render.
	extra.insert(extra.end(), {"--param", "0=0"});
	auto out = RenderWithPeer(GetParam(), extra);
	ASSERT_EQ(out.size(), static_cast<size_t>(kSamples)) << "the peer host failed";
	EXPECT_EQ(Peak(out, 0, kSamples), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(BothInstruments, JuceVst3PeerTest, testing::ValuesIn(kInstruments),
                         [](const auto& info) { return std::string(info.param.name); });

// The scripted synth maps controllers through IMidiMapping, which JUCE's host follows too.
TEST(JuceVst3PeerScriptedSynthTest, ControllersReachTheirParameters)
{
	const Instrument& synth = kInstruments[1];
	// 14400 samples, which is 0.2 s after the note on.
	const int volumeOff = kNoteOn + 9600;
	auto extra = NoteA4();
	// Controller 7 on channel 1, set to 0.
	extra.insert(extra.end(), {"--midi", std::to_string(volumeOff) + ":b0:07:00"});
	auto muted = RenderWithPeer(synth, extra);
	ASSERT_EQ(muted.size(), static_cast<size_t>(kSamples)) << "the peer host failed";
	// Each side of the change leaves out one block of 256 samples.
	EXPECT_GT(Peak(muted, kNoteOn, volumeOff - 256), 0.05f);
	EXPECT_EQ(Peak(muted, volumeOff + 256, kSamples), 0.0f);

	// Full pitch bend up: two semitones, B4.
	extra = NoteA4();
	// Pitch bend at its maximum, sent at the same sample as the note on.
	extra.insert(extra.end(), {"--midi", std::to_string(kNoteOn) + ":e0:7f:7f"});
	auto bent = RenderWithPeer(synth, extra);
	ASSERT_EQ(bent.size(), static_cast<size_t>(kSamples)) << "the peer host failed";
	// 493.88 Hz is 440 * 2^(2/12).
	EXPECT_NEAR(Frequency(bent, kNoteOn + 2400, kNoteOff), 493.88, 493.88 * 0.02);
}

} // namespace

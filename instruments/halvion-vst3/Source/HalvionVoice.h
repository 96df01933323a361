/*
 * Declares the waveform enum, the settings voices share, a sound every voice can play on any note
 * and channel, and the voice itself. The processor fills VoiceSettings with pointers into its
 * parameter state, and each voice reads them through a reference at note start and on every
 * sample.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace Halvion {

// Order must match the processor's waveform choices, whose index selects the case.
enum class Waveform { Sine, Saw, Square, Triangle };

// The values a voice reads at each note and block; owned by the processor.
struct VoiceSettings
{
	// All three must be set before any voice starts a note; voices dereference them without
	// checks.
	std::atomic<float>* attackSeconds = nullptr;
	std::atomic<float>* releaseSeconds = nullptr;
	std::atomic<float>* waveform = nullptr;
};

class HalvionSound final : public juce::SynthesiserSound
{
public:
	bool appliesToNote (int) override { return true; }
	bool appliesToChannel (int) override { return true; }
};

// One oscillator with an attack/release envelope.
class HalvionVoice final : public juce::SynthesiserVoice
{
public:
	explicit HalvionVoice (const VoiceSettings& settings);

	bool canPlaySound (juce::SynthesiserSound* sound) override;
	void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int pitchWheelPosition) override;
	void stopNote (float velocity, bool allowTailOff) override;
	void pitchWheelMoved (int) override {}
	void controllerMoved (int, int) override {}
	void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;

private:
	float nextSample ();

	// A reference, so the settings must outlive the voice.
	const VoiceSettings& settings;
	juce::ADSR envelope;
	// Fraction of a cycle, kept in [0, 1).
	double phase = 0.0;
	double phaseStep = 0.0;
	float level = 0.0f;
};

} // namespace Halvion

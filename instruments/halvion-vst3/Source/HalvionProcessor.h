/*
 * Declares a MIDI-driven instrument with stereo or mono output, an editor, one unnamed program and
 * no MIDI output. The parameters are public so the editor can bind to them, while the voice
 * settings, the gain pointer and the synthesiser stay private. Members are built in declaration
 * order, so parameters exists before the constructor body reads its values.
 */
#pragma once

#include "HalvionVoice.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Halvion {

// A polyphonic synth of eight voices with gain, attack, release and waveform; its state is the parameters.
class HalvionProcessor final : public juce::AudioProcessor
{
public:
	HalvionProcessor ();

	void prepareToPlay (double sampleRate, int samplesPerBlock) override;
	void releaseResources () override {}
	bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
	void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

	juce::AudioProcessorEditor* createEditor () override;
	bool hasEditor () const override { return true; }

	const juce::String getName () const override { return JucePlugin_Name; }
	bool acceptsMidi () const override { return true; }
	bool producesMidi () const override { return false; }
	bool isMidiEffect () const override { return false; }
	// Reports no tail, whatever the release setting.
	double getTailLengthSeconds () const override { return 0.0; }

	int getNumPrograms () override { return 1; }
	int getCurrentProgram () override { return 0; }
	void setCurrentProgram (int) override {}
	const juce::String getProgramName (int) override { return {}; }
	void changeProgramName (int, const juce::String&) override {}

	void getStateInformation (juce::MemoryBlock& destination) override;
	void setStateInformation (const void* data, int sizeInBytes) override;

	// Public so HalvionEditor can attach its sliders by parameter id.
	juce::AudioProcessorValueTreeState parameters;

private:
	static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout ();

	// Voices hold a reference to this; synth is declared after it, so it is destroyed first and no
	// voice outlives these settings.
	VoiceSettings voiceSettings;
	// Points into parameters once the constructor has run; processBlock dereferences it without a
	// check.
	std::atomic<float>* gain = nullptr;
	juce::Synthesiser synth;

	JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvionProcessor)
};

} // namespace Halvion

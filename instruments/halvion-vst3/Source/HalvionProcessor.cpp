/*
 * Runs a juce::Synthesiser of eight HalvionVoices that share one VoiceSettings pointing at the
 * parameter state's live values. processBlock clears the buffer, lets the voices add the block's
 * MIDI-driven notes into it, then scales it by gain. The saved state is the parameter tree as XML,
 * and loading replaces the tree only when the tag matches.
 */
#include "HalvionProcessor.h"

#include "HalvionEditor.h"

namespace Halvion {
namespace {
constexpr int kVoiceCount = 8;
}

juce::AudioProcessorValueTreeState::ParameterLayout HalvionProcessor::createParameterLayout ()
{
	// The order here is the parameters' index, which hosts use as their id.
	return {std::make_unique<juce::AudioParameterFloat> ("gain", "Gain", 0.0f, 1.0f, 0.7f),
	        std::make_unique<juce::AudioParameterFloat> ("attack", "Attack",
	                                                     juce::NormalisableRange<float> (0.001f, 2.0f, 0.0f, 0.4f), 0.01f),
	        std::make_unique<juce::AudioParameterFloat> ("release", "Release",
	                                                     juce::NormalisableRange<float> (0.01f, 4.0f, 0.0f, 0.4f), 0.3f),
	        std::make_unique<juce::AudioParameterChoice> (
	            "waveform", "Waveform", juce::StringArray {"Sine", "Saw", "Square", "Triangle"}, 0)};
}

HalvionProcessor::HalvionProcessor ()
    : AudioProcessor (BusesProperties ().withOutput ("Output", juce::AudioChannelSet::stereo (), true)),
      parameters (*this, nullptr, "Halvion", createParameterLayout ())
{
	// These pointers stay valid for the processor's lifetime; voices read them each note and
	// sample.
	voiceSettings.attackSeconds = parameters.getRawParameterValue ("attack");
	voiceSettings.releaseSeconds = parameters.getRawParameterValue ("release");
	voiceSettings.waveform = parameters.getRawParameterValue ("waveform");
	gain = parameters.getRawParameterValue ("gain");

	for (int i = 0; i < kVoiceCount; ++i)
		synth.addVoice (new HalvionVoice (voiceSettings));
	synth.addSound (new HalvionSound ());
}

bool HalvionProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
	const auto& output = layouts.getMainOutputChannelSet ();
	// Mono and stereo both work because each voice adds the same sample to every output channel.
	return output == juce::AudioChannelSet::stereo () || output == juce::AudioChannelSet::mono ();
}

void HalvionProcessor::prepareToPlay (double sampleRate, int)
{
	synth.setCurrentPlaybackSampleRate (sampleRate);
}

void HalvionProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
	juce::ScopedNoDenormals noDenormals;
	// Voices add into the buffer rather than overwrite it, so it must start silent.
	buffer.clear ();
	synth.renderNextBlock (buffer, midi, 0, buffer.getNumSamples ());
	// Gain is read once per block and applied after all voices have rendered.
	buffer.applyGain (gain->load ());
}

juce::AudioProcessorEditor* HalvionProcessor::createEditor ()
{
	return new HalvionEditor (*this);
}

void HalvionProcessor::getStateInformation (juce::MemoryBlock& destination)
{
	// If no XML can be made, destination is left as it was.
	if (auto xml = parameters.copyState ().createXml ())
		copyXmlToBinary (*xml, destination);
}

void HalvionProcessor::setStateInformation (const void* data, int sizeInBytes)
{
	auto xml = getXmlFromBinary (data, sizeInBytes);
	// Data whose root tag is not this tree's type is ignored and the current state is kept.
	if (xml != nullptr && xml->hasTagName (parameters.state.getType ()))
		parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

} // namespace Halvion

// The JUCE plugin wrapper calls this to create each new instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter ()
{
	return new Halvion::HalvionProcessor ();
}

/*
 * Each voice steps a phase through [0, 1) per sample, shapes it into the chosen waveform, and
 * scales it by velocity and an ADSR envelope before adding it to every output channel. startNote
 * sets pitch, level and envelope; stopNote either starts the release or silences at once; and the
 * voice frees itself once the envelope has finished.
 */
#include "HalvionVoice.h"

namespace Halvion {

HalvionVoice::HalvionVoice (const VoiceSettings& voiceSettings) : settings (voiceSettings) {}

bool HalvionVoice::canPlaySound (juce::SynthesiserSound* sound)
{
	return dynamic_cast<HalvionSound*> (sound) != nullptr;
}

void HalvionVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int)
{
	phase = 0.0;
	// Cycles per sample: note 69 at 48000 Hz gives 440 / 48000, about 0.0092.
	phaseStep = juce::MidiMessage::getMidiNoteInHertz (midiNoteNumber) / getSampleRate ();
	// Velocity in [0, 1] gives a peak of at most 0.3, leaving headroom when voices add up.
	level = 0.3f * velocity;
	envelope.setSampleRate (getSampleRate ());
	// Attack and release are read only here, so later changes affect the next note, not sounding
	// ones.
	envelope.setParameters ({settings.attackSeconds->load (), 0.0f, 1.0f, settings.releaseSeconds->load ()});
	envelope.noteOn ();
}

void HalvionVoice::stopNote (float, bool allowTailOff)
{
	// With tail-off, the note is cleared later, by renderNextBlock when the envelope ends.
	if (allowTailOff)
	{
		envelope.noteOff ();
		return;
	}
	envelope.reset ();
	clearCurrentNote ();
}

float HalvionVoice::nextSample ()
{
	const auto p = static_cast<float> (phase);
	float value = 0.0f;
	// The choice parameter holds its index as a float, so it is rounded before mapping to
	// Waveform.
	switch (static_cast<Waveform> (juce::roundToInt (settings.waveform->load ())))
	{
		case Waveform::Sine: value = std::sin (juce::MathConstants<float>::twoPi * p); break;
		// Rises from -1 at the cycle's start to just under 1 at its end.
		case Waveform::Saw: value = 2.0f * p - 1.0f; break;
		case Waveform::Square: value = p < 0.5f ? 1.0f : -1.0f; break;
		case Waveform::Triangle: value = 1.0f - 4.0f * std::abs (p - 0.5f); break;
	}
	phase += phaseStep;
	// A single subtraction keeps phase in [0, 1) as long as phaseStep stays below 1.
	if (phase >= 1.0)
		phase -= 1.0;
	return value;
}

void HalvionVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
	if (!isVoiceActive ())
		return;
	for (int i = startSample; i < startSample + numSamples; ++i)
	{
		const auto sample = nextSample () * level * envelope.getNextSample ();
		for (int channel = 0; channel < output.getNumChannels (); ++channel)
			output.addSample (channel, i, sample);
		// After clearing, the loop stops, so the rest of the block gets nothing from this voice.
		if (!envelope.isActive ())
		{
			clearCurrentNote ();
			break;
		}
	}
}

} // namespace Halvion

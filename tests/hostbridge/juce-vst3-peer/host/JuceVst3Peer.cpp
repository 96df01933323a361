// Loads a VST 3 bundle with JUCE's hosting, plays the given MIDI through it, and writes the main output as
// raw interleaved 32-bit floats. Prints one summary line: plugin name, vendor, parameter count, channels,
// samples, peak and RMS. Exit codes: 0 done, 1 bad command line or plug-in not loaded, 2 output not written.

#include "PeerOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

namespace {

using JuceVst3Peer::Options;

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const Options& options, juce::String& error)
{
	juce::VST3PluginFormat format;
	juce::OwnedArray<juce::PluginDescription> types;
	format.findAllTypesForFile (types, juce::String (options.plugin));
	if (types.isEmpty ())
	{
		error = "no VST 3 instrument in " + juce::String (options.plugin);
		return nullptr;
	}
	return format.createInstanceFromDescription (*types[0], options.sampleRate, options.blockSize, error);
}

// The main output bus, frame by frame; MIDI lands in the block and at the offset of its sample.
std::vector<float> render (juce::AudioPluginInstance& plugin, const Options& options, int channels)
{
	std::vector<float> frames (static_cast<size_t> (options.samples) * static_cast<size_t> (channels));
	const auto bufferChannels = std::max (plugin.getTotalNumInputChannels (), plugin.getTotalNumOutputChannels ());
	juce::AudioBuffer<float> buffer (bufferChannels, options.blockSize);
	juce::MidiBuffer midi;
	for (int64_t start = 0; start < options.samples; start += options.blockSize)
	{
		const auto count = static_cast<int> (std::min<int64_t> (options.blockSize, options.samples - start));
		buffer.setSize (bufferChannels, count, false, false, true);
		buffer.clear ();
		midi.clear ();
		for (const auto& event : options.midi)
			if (event.sample >= start && event.sample < start + count)
				midi.addEvent (event.bytes.data (), static_cast<int> (event.bytes.size ()),
				               static_cast<int> (event.sample - start));
		plugin.processBlock (buffer, midi);
		for (int i = 0; i < count; ++i)
			for (int channel = 0; channel < channels; ++channel)
				frames[static_cast<size_t> ((start + i) * channels + channel)] = buffer.getSample (channel, i);
	}
	return frames;
}

int run (const Options& options)
{
	juce::ScopedJuceInitialiser_GUI juce;
	juce::String error;
	auto plugin = loadPlugin (options, error);
	if (!plugin)
	{
		std::fprintf (stderr, "JuceVst3Peer: %s\n", error.toRawUTF8 ());
		return 1;
	}
	plugin->enableAllBuses ();
	plugin->prepareToPlay (options.sampleRate, options.blockSize);
	const auto& parameters = plugin->getParameters ();
	for (const auto& setting : options.parameters)
	{
		if (setting.index >= parameters.size ())
		{
			std::fprintf (stderr, "JuceVst3Peer: no parameter %d\n", setting.index);
			return 1;
		}
		parameters[setting.index]->setValue (setting.value);
	}
	const auto channels = std::max (1, plugin->getChannelCountOfBus (false, 0));

	// Hosts render away from the message thread; so does this one.
	std::vector<float> frames;
	std::thread renderer ([&] { frames = render (*plugin, options, channels); });
	renderer.join ();
	plugin->releaseResources ();

	double sumOfSquares = 0.0;
	float peak = 0.0f;
	for (auto sample : frames)
	{
		peak = std::max (peak, std::abs (sample));
		sumOfSquares += static_cast<double> (sample) * sample;
	}
	std::printf ("plugin=\"%s\" vendor=\"%s\" parameters=%d channels=%d samples=%lld peak=%.6f rms=%.6f\n",
	             plugin->getName ().toRawUTF8 (), plugin->getPluginDescription ().manufacturerName.toRawUTF8 (),
	             parameters.size (), channels, static_cast<long long> (options.samples), peak,
	             frames.empty () ? 0.0 : std::sqrt (sumOfSquares / static_cast<double> (frames.size ())));
	plugin.reset ();

	std::ofstream output (options.output, std::ios::binary);
	output.write (reinterpret_cast<const char*> (frames.data ()),
	              static_cast<std::streamsize> (frames.size () * sizeof (float)));
	if (!output)
	{
		std::fprintf (stderr, "JuceVst3Peer: cannot write %s\n", options.output.c_str ());
		return 2;
	}
	return 0;
}

} // namespace

int main (int argc, char* argv[])
{
	Options options;
	std::string error;
	if (!JuceVst3Peer::parseOptions (std::vector<std::string> (argv + 1, argv + argc), options, error))
	{
		std::fprintf (stderr, "JuceVst3Peer: %s\n", error.c_str ());
		return 1;
	}
	return run (options);
}

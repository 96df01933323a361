#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace JuceVst3Peer {

struct MidiAt
{
	int64_t sample = 0;
	std::vector<uint8_t> bytes;
};

struct ParameterSetting
{
	int index = 0;
	float value = 0.0f;
};

struct Options
{
	std::string plugin;
	std::string output;
	double sampleRate = 48000.0;
	int blockSize = 256;
	int64_t samples = 48000;
	std::vector<MidiAt> midi;
	std::vector<ParameterSetting> parameters;
};

// The command line, or an error text.
//   JuceVst3Peer --plugin BUNDLE --out FILE [--rate HZ] [--block N] [--samples N]
//                  [--midi SAMPLE:HEX[:HEX[:HEX]]]... [--param INDEX=VALUE]...
// FILE ending in ".wav" gets a 32-bit float WAV, anything else raw interleaved 32-bit floats.
bool parseOptions (const std::vector<std::string>& arguments, Options& options, std::string& error);

} // namespace JuceVst3Peer

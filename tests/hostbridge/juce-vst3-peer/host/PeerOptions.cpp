/*
 * Parses the peer host's command line into Options. parseOptions reads the arguments as name-value
 * pairs and passes numbers, MIDI events and parameter settings to helper parsers. Each helper
 * accepts only a whole field within its range and fails otherwise, so one bad field fails the
 * whole command line.
 */
#include "PeerOptions.h"

#include <charconv>
#include <sstream>

namespace JuceVst3Peer {
namespace {

template <typename T>
bool parseNumber (const std::string& text, T minimum, T maximum, T& value, int base = 10)
{
	T parsed {};
	std::from_chars_result result;
	if constexpr (std::is_floating_point_v<T>)
		result = std::from_chars (text.data (), text.data () + text.size (), parsed);
	else
		result = std::from_chars (text.data (), text.data () + text.size (), parsed, base);
	// The whole text must be consumed and the result must lie within [minimum, maximum]. On
	// failure, value is left unchanged.
	if (result.ec != std::errc () || result.ptr != text.data () + text.size () || parsed < minimum || parsed > maximum)
		return false;
	value = parsed;
	return true;
}

bool parseMidi (const std::string& text, MidiAt& midi)
{
	std::istringstream fields (text);
	std::string field;
	if (!std::getline (fields, field, ':') || !parseNumber<int64_t> (field, 0, INT64_MAX, midi.sample))
		return false;
	while (std::getline (fields, field, ':'))
	{
		unsigned byte = 0;
		// Each byte is hex from 0 to FF, with at most three bytes. For example, "4800:90:45:64"
		// gives sample 4800 and bytes 90 45 64.
		if (midi.bytes.size () == 3 || !parseNumber<unsigned> (field, 0, 0xFF, byte, 16))
			return false;
		midi.bytes.push_back (static_cast<uint8_t> (byte));
	}
	// The first byte must be a status byte, with its top bit set.
	return !midi.bytes.empty () && (midi.bytes[0] & 0x80) != 0;
}

bool parseParameter (const std::string& text, ParameterSetting& setting)
{
	auto equals = text.find ('=');
	// Requires an '=' with an index from 0 to 100000 before it and a value from 0 to 1 after it.
	return equals != std::string::npos && parseNumber (text.substr (0, equals), 0, 100000, setting.index) &&
	       parseNumber (text.substr (equals + 1), 0.0f, 1.0f, setting.value);
}

} // namespace

bool parseOptions (const std::vector<std::string>& arguments, Options& options, std::string& error)
{
	for (size_t i = 0; i < arguments.size (); ++i)
	{
		const auto& name = arguments[i];
		// Every option takes a value, so an option name in last place fails.
		if (i + 1 >= arguments.size ())
		{
			error = "missing value after " + name;
			return false;
		}
		const auto& value = arguments[++i];
		bool ok = true;
		// A repeated option keeps its last value, except --midi and --param, which add one entry
		// each time.
		if (name == "--plugin")
			options.plugin = value;
		else if (name == "--out")
			options.output = value;
		else if (name == "--rate")
			ok = parseNumber (value, 8000.0, 384000.0, options.sampleRate);
		else if (name == "--block")
			ok = parseNumber (value, 1, 8192, options.blockSize);
		else if (name == "--samples")
			ok = parseNumber<int64_t> (value, 1, 384000 * 60, options.samples);
		else if (name == "--midi")
			ok = parseMidi (value, options.midi.emplace_back ());
		else if (name == "--param")
			ok = parseParameter (value, options.parameters.emplace_back ());
		else
			ok = false;
		if (!ok)
		{
			error = "bad argument: " + name + " " + value;
			return false;
		}
	}
	if (options.plugin.empty () || options.output.empty ())
	{
		error = "usage: JuceVst3Peer --plugin BUNDLE --out FILE [--rate HZ] [--block N] [--samples N] "
		        "[--midi SAMPLE:HEX[:HEX[:HEX]]]... [--param INDEX=VALUE]...";
		return false;
	}
	return true;
}

} // namespace JuceVst3Peer

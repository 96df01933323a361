/*
 * Turns a fixed note list into MIDI note-on and note-off events stamped in samples for a given
 * sample rate, and slices them into packets for each block. It also parses automation lane text.
 * The events are sorted once in the constructor, and PacketsIn scans all of them for each block.
 */
#include "Phrase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Vantrel::AAXHost {

namespace {

constexpr double kBeatsPerSecond = 2.0; // 120 beats per minute
constexpr unsigned char kNoteOn = 0x90;
constexpr unsigned char kNoteOff = 0x80;
constexpr unsigned char kVelocity = 80;

struct Note {
    double startBeat;
    double beats;
    unsigned char pitch;
};

// C E G C' one beat each, then the C major chord for three beats; three beats of tail for the release.
constexpr Note kNotes[] = {
    {0, 1, 60}, {1, 1, 64}, {2, 1, 67}, {3, 1, 72}, {4, 3, 60}, {4, 3, 64}, {4, 3, 67},
};
constexpr double kLengthInBeats = 10;

} // namespace

Phrase::Phrase(float sampleRate)
{
    // Beat to sample is beat / 2 * rate, rounded; at 48000 Hz, beat 4 is sample 96000 and the
    // chord's note-off at beat 7 lands on 167999.
    const auto at = [sampleRate](double beat) { return static_cast<int64_t>(std::llround(beat / kBeatsPerSecond * sampleRate)); };
    for (const Note& note : kNotes) {
        mEvents.push_back({at(note.startBeat), {kNoteOn, note.pitch, kVelocity}});
        // A note ends just before the next one on the same pitch could start.
        mEvents.push_back({at(note.startBeat + note.beats) - 1, {kNoteOff, note.pitch, 0}});
    }
    // A stable sort, so events on the same sample keep the order they were pushed in, such as the
    // chord's three note-ons.
    std::stable_sort(mEvents.begin(), mEvents.end(), [](const Event& a, const Event& b) { return a.sample < b.sample; });
    // At 48000 Hz the ten beats come to 240000 samples.
    mLength = at(kLengthInBeats);
}

void Phrase::PacketsIn(int64_t start, int32_t frames, std::vector<AAX_CMidiPacket>& packets) const
{
    packets.clear();
    for (const Event& event : mEvents) {
        // A half-open window: an event at exactly start + frames belongs to the next block.
        if (event.sample < start || event.sample >= start + frames)
            continue;
        AAX_CMidiPacket packet{};
        // The offset lies in [0, frames), so it fits in the unsigned timestamp.
        packet.mTimestamp = static_cast<uint32_t>(event.sample - start);
        packet.mLength = 3;
        std::copy(std::begin(event.bytes), std::end(event.bytes), packet.mData);
        packets.push_back(packet);
    }
}

std::optional<AutomationLane> AutomationLane::Parse(const std::string& text)
{
    const size_t equals = text.find('=');
    // The colon is searched for from the equals sign on, so an ID may contain colons;
    // "a:b=0.2:0.8" gives the ID "a:b".
    const size_t colon = text.find(':', equals == std::string::npos ? 0 : equals);
    if (equals == 0 || equals == std::string::npos || colon == std::string::npos)
        return std::nullopt;
    AutomationLane lane;
    lane.parameterID = text.substr(0, equals);
    char* end = nullptr;
    const std::string from = text.substr(equals + 1, colon - equals - 1);
    const std::string to = text.substr(colon + 1);
    lane.from = std::strtod(from.c_str(), &end);
    // strtod must use up the whole field, so "0.5x" or an empty FROM is refused.
    if (from.empty() || *end != '\0')
        return std::nullopt;
    lane.to = std::strtod(to.c_str(), &end);
    if (to.empty() || *end != '\0')
        return std::nullopt;
    // A NaN fails both comparisons, so "nan" is refused along with values outside 0 to 1.
    const auto inRange = [](double v) { return v >= 0.0 && v <= 1.0; };
    if (!inRange(lane.from) || !inRange(lane.to))
        return std::nullopt;
    return lane;
}

} // namespace Vantrel::AAXHost

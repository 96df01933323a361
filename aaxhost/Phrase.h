#pragma once

#include "AAX_IMIDINode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Vantrel::AAXHost {

// A short phrase of MIDI notes at 120 beats per minute: an arpeggio up, then a held chord.
class Phrase {
public:
    explicit Phrase(float sampleRate);

    int64_t LengthInSamples() const { return mLength; }
    // The packets whose time falls in [start, start + frames), stamped relative to start.
    void PacketsIn(int64_t start, int32_t frames, std::vector<AAX_CMidiPacket>& packets) const;

private:
    struct Event {
        int64_t sample;
        unsigned char bytes[3];
    };
    std::vector<Event> mEvents; // in time order
    int64_t mLength = 0;
};

// A parameter moving in a straight line from one normalized value to another over the phrase.
struct AutomationLane {
    std::string parameterID;
    double from = 0.0;
    double to = 1.0;

    double ValueAt(double position) const { return from + (to - from) * position; }
    // "ID=FROM:TO", values within 0 to 1; nothing when malformed.
    static std::optional<AutomationLane> Parse(const std::string& text);
};

} // namespace Vantrel::AAXHost

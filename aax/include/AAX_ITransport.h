#pragma once

#include "AAX.h"

// The host's transport, read on the render thread through the transport MIDI node.
class AAX_ITransport {
public:
    virtual ~AAX_ITransport() = default;

    virtual AAX_Result GetCurrentTempo(double* beatsPerMinute) const = 0;
    virtual AAX_Result GetCurrentMeter(int32_t* numerator, int32_t* denominator) const = 0;
    virtual AAX_Result IsTransportPlaying(bool* playing) const = 0;
    // In ticks of 960000 a quarter note.
    virtual AAX_Result GetCurrentTickPosition(int64_t* ticks) const = 0;
    virtual AAX_Result GetCurrentNativeSampleLocation(int64_t* sampleLocation) const = 0;
};

inline constexpr int64_t kAAX_TicksPerQuarterNote = 960000;

/*
 * Keeps each transport value in its own atomic, so the main thread's setters and the render
 * thread's getters need no lock. Each getter refuses a null output and otherwise succeeds.
 */
#include "HostTransport.h"

#include <cmath>

namespace Vantrel::AAXHost {

void HostTransport::SetMeter(int32_t numerator, int32_t denominator)
{
    // Numerator in the upper 32 bits and the denominator's bit pattern in the lower, stored as one
    // value so a reader never sees half an update; for example, 6/8 becomes (6 << 32) | 8.
    mMeter.store((int64_t(numerator) << 32) | uint32_t(denominator));
}

void HostTransport::Advance(int32_t frames)
{
    if (mPlaying.load())
        mSampleLocation.fetch_add(frames);
}

AAX_Result HostTransport::GetCurrentTempo(double* beatsPerMinute) const
{
    if (beatsPerMinute == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    *beatsPerMinute = mTempo.load();
    return AAX_SUCCESS;
}

AAX_Result HostTransport::GetCurrentMeter(int32_t* numerator, int32_t* denominator) const
{
    if (numerator == nullptr || denominator == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    const int64_t meter = mMeter.load();
    *numerator = int32_t(meter >> 32);
    *denominator = int32_t(uint32_t(meter));
    return AAX_SUCCESS;
}

AAX_Result HostTransport::IsTransportPlaying(bool* playing) const
{
    if (playing == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    *playing = mPlaying.load();
    return AAX_SUCCESS;
}

AAX_Result HostTransport::GetCurrentTickPosition(int64_t* ticks) const
{
    if (ticks == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    const double sampleRate = mSampleRate.load();
    // A rate of zero or below gives position zero. For example, sample 96000 at 48000 Hz is 2
    // seconds, which at 120 bpm is 4 quarter notes, times kAAX_TicksPerQuarterNote.
    const double seconds = sampleRate > 0.0 ? double(mSampleLocation.load()) / sampleRate : 0.0;
    const double quarterNotes = seconds * mTempo.load() / 60.0;
    *ticks = std::isfinite(quarterNotes) ? std::llround(quarterNotes * double(kAAX_TicksPerQuarterNote)) : 0;
    return AAX_SUCCESS;
}

AAX_Result HostTransport::GetCurrentNativeSampleLocation(int64_t* sampleLocation) const
{
    if (sampleLocation == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    *sampleLocation = mSampleLocation.load();
    return AAX_SUCCESS;
}

} // namespace Vantrel::AAXHost

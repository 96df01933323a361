#pragma once

#include "AAX_ITransport.h"

#include <atomic>

namespace Vantrel::AAXHost {

// A transport that the host's main thread sets and the render thread reads.
class HostTransport : public AAX_ITransport {
public:
    void SetTempo(double beatsPerMinute) { mTempo.store(beatsPerMinute); }
    void SetMeter(int32_t numerator, int32_t denominator);
    void SetPlaying(bool playing) { mPlaying.store(playing); }
    // Places the transport at a sample; the tick position follows from the tempo and the sample rate.
    void Locate(int64_t sampleLocation) { mSampleLocation.store(sampleLocation); }
    // Moves the transport on by one rendered block while it plays.
    void Advance(int32_t frames);
    void SetSampleRate(double sampleRate) { mSampleRate.store(sampleRate); }

    AAX_Result GetCurrentTempo(double* beatsPerMinute) const override;
    AAX_Result GetCurrentMeter(int32_t* numerator, int32_t* denominator) const override;
    AAX_Result IsTransportPlaying(bool* playing) const override;
    AAX_Result GetCurrentTickPosition(int64_t* ticks) const override;
    AAX_Result GetCurrentNativeSampleLocation(int64_t* sampleLocation) const override;

private:
    std::atomic<double> mTempo{120.0};
    std::atomic<int64_t> mMeter{(int64_t(4) << 32) | 4}; // numerator in the high half, denominator in the low
    std::atomic<bool> mPlaying{false};
    std::atomic<int64_t> mSampleLocation{0};
    std::atomic<double> mSampleRate{48000.0};
};

} // namespace Vantrel::AAXHost

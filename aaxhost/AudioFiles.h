#pragma once

#include "PngImage.h"

#include <string>
#include <vector>

namespace Vantrel::AAXHost {

// A rendered stereo take and the automation lane that played with it (one value per sample, or none).
struct StereoTake {
    float sampleRate = 48000.0f;
    std::vector<float> left;
    std::vector<float> right;
    std::vector<float> automation;
};

// 16-bit PCM stereo WAV; samples beyond full scale are clipped.
bool WriteWav(const StereoTake& take, const std::string& path, std::string& error);

// The take's waveform: one lane per channel (the peak range of each column), and a strip of the
// automation lane under them when there is one.
RgbImage DrawWaveform(const StereoTake& take, int width, int height);

} // namespace Vantrel::AAXHost

/*
 * Holds one render call's state that tests fill and read back. The constructor points each
 * channel's pointer at its fixed array of kMaxSamples floats and fills every output with
 * kLeftOver. A test then sets length (at most kMaxSamples) and MIDI, and passes Context() to the
 * host. Afterwards Peak reads the outputs. The context holds addresses inside this object, so the
 * block must stay where it is and outlive the call.
 */
#pragma once

// One render call's context as the AAX host fills it: buffers, MIDI packets, transport and rate.
#include "FakeMidiNode.h"
#include "HostBridge_AlgContext.h"

#include <array>
#include <vector>

struct RenderBlock {
    static constexpr int32_t kMaxSamples = 4096;
    // What the AAX host left in the output buffers before the call.
    static constexpr float kLeftOver = 7.0f;

    explicit RenderBlock(int32_t samples = 128, float rate = 48000.0f) : length(samples), sampleRate(rate)
    {
        for (int c = 0; c < kHostBridge_InputChannels; ++c)
            inputPointers[c] = inputs[c].data();
        for (int c = 0; c < kHostBridge_OutputChannels; ++c) {
            outputs[c].fill(kLeftOver);
            outputPointers[c] = outputs[c].data();
        }
    }

    HostBridge_AlgContext* Context()
    {
        // Rebuilt from member addresses on each call. The same FakeMidiNode goes into two slots,
        // and two slots stay null.
        context = {&bypass, &sampleRate, &midi, nullptr, &midi, inputPointers.data(), outputPointers.data(), &length, nullptr};
        return &context;
    }

    // Largest absolute value over the first length samples of one channel, starting from 0.
    // Samples the call did not write still count as kLeftOver.
    float Peak(int channel) const
    {
        float peak = 0;
        for (int s = 0; s < length; ++s)
            peak = std::max(peak, std::abs(outputs[channel][s]));
        return peak;
    }

    int32_t bypass = 0;
    int32_t length;
    float sampleRate;
    FakeMidiNode midi;
    std::array<std::array<float, kMaxSamples>, kHostBridge_InputChannels> inputs{};
    std::array<std::array<float, kMaxSamples>, kHostBridge_OutputChannels> outputs{};
    std::array<float*, kHostBridge_InputChannels> inputPointers{};
    std::array<float*, kHostBridge_OutputChannels> outputPointers{};
    HostBridge_AlgContext context{};
};

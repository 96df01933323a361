#pragma once

// One instance's render context with buffers of its own, as the AAX host fills it.
#include "HostBridge_AlgContext.h"

#include <array>
#include <vector>

namespace HostBridgeTesting {

struct TestRenderContext {
    TestRenderContext(HostBridge_Parameters* parameters, int32_t blockLength, float input, float leftOver)
        : frames(blockLength)
    {
        for (size_t c = 0; c < inputs.size(); ++c) {
            inputs[c].assign(size_t(blockLength), input);
            inputPointers[c] = inputs[c].data();
        }
        for (size_t c = 0; c < outputs.size(); ++c) {
            outputs[c].assign(size_t(blockLength), leftOver);
            outputPointers[c] = outputs[c].data();
        }
        privateData.mParameters = parameters;
        context = {&bypass, &sampleRate, nullptr, nullptr, nullptr, inputPointers.data(), outputPointers.data(),
                   &frames, &privateData};
    }
    bool AllOutputsAre(float value) const
    {
        for (const auto& channel : outputs)
            for (float sample : channel)
                if (sample != value)
                    return false;
        return true;
    }

    int32_t bypass = 0;
    float sampleRate = 48000.0f;
    int32_t frames;
    HostBridge_PrivateData privateData{};
    std::array<std::vector<float>, kHostBridge_InputChannels> inputs;
    std::array<std::vector<float>, kHostBridge_OutputChannels> outputs;
    std::array<float*, kHostBridge_InputChannels> inputPointers{};
    std::array<float*, kHostBridge_OutputChannels> outputPointers{};
    HostBridge_AlgContext context{};
};

} // namespace HostBridgeTesting

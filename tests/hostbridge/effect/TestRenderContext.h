#pragma once

// One effect instance's render context: a render block whose private data names the instance, with every
// input holding `input`.
#include "RenderBlock.h"

#include <algorithm>

namespace HostBridgeTesting {

struct TestRenderContext : RenderBlock {
    TestRenderContext(HostBridge_Parameters* parameters, int32_t blockLength, float input, float leftOver)
        : RenderBlock(blockLength, 48000.0f, leftOver)
    {
        for (auto& channel : inputs)
            std::fill(channel.begin(), channel.end(), input);
        privateData.mParameters = parameters;
        context.mPrivateData = &privateData;
    }
    bool AllOutputsAre(float value) const
    {
        for (int channel = 0; channel < kHostBridge_OutputChannels; ++channel)
            if (!ChannelIs(channel, value))
                return false;
        return true;
    }

    int32_t& frames = length;
    HostBridge_PrivateData privateData{};
};

} // namespace HostBridgeTesting

#pragma once

#include <cstdint>
#include <vector>

// The channel arrays that processReplacing receives, built from the render context's arrays for an
// effect whose channel counts need not match them. Channels the context lacks are scratch channels,
// prepared on the main thread; context outputs the effect does not write are silenced each block.
class CVst2ChannelMap {
public:
    // Longest block that scratch channels hold.
    static constexpr int32_t kScratchFrames = 8192;
    // Most channels of one side that an effect may declare.
    static constexpr int32_t kMaxChannels = 256;

    CVst2ChannelMap(int32_t contextInputs, int32_t contextOutputs)
        : mContextInputs(contextInputs), mContextOutputs(contextOutputs)
    {
    }

    // Main thread. False (and nothing prepared) for counts outside 0..kMaxChannels.
    bool Prepare(int32_t effectInputs, int32_t effectOutputs);
    bool IsPreparedFor(int32_t effectInputs, int32_t effectOutputs) const
    {
        return mPrepared && effectInputs == mEffectInputs && effectOutputs == mEffectOutputs;
    }

    // Render thread: the arrays for one block of `frames` samples; false when the block is longer than
    // the scratch channels (the context's outputs are then silenced). Silences the context outputs
    // that the effect leaves alone, and the scratch inputs.
    bool Map(float** contextInputs, float** contextOutputs, int32_t frames, float**& inputs, float**& outputs);

    // Render thread: silences all the context's outputs.
    void SilenceOutputs(float** contextOutputs, int32_t frames) const;

private:
    bool mPrepared = false;
    int32_t mEffectInputs = 0;
    int32_t mEffectOutputs = 0;
    const int32_t mContextInputs;
    const int32_t mContextOutputs;
    std::vector<float*> mInputs;
    std::vector<float*> mOutputs;
    std::vector<float> mScratch;
};

/*
 * Builds pointer arrays and zeroed scratch storage on the main thread for the channels the effect
 * has beyond the context's. Each block then hands processReplacing either the context's own arrays
 * or these arrays, with the context's pointers filling the low positions.
 */
#include "Vst2ChannelMap.h"

#include <algorithm>
#include <cstring>

bool CVst2ChannelMap::Prepare(int32_t effectInputs, int32_t effectOutputs)
{
    // Cleared first, so a refused count leaves the map unusable until a later Prepare succeeds.
    mPrepared = false;
    if (effectInputs < 0 || effectInputs > kMaxChannels || effectOutputs < 0 || effectOutputs > kMaxChannels)
        return false;
    mEffectInputs = effectInputs;
    mEffectOutputs = effectOutputs;
    // Example: a context with 2 inputs and 2 outputs and an effect with 4 inputs and 1 output give
    // 2 scratch inputs, 0 scratch outputs and 2 × 8192 zeroed floats.
    const int32_t scratchInputs = std::max(0, effectInputs - mContextInputs);
    const int32_t scratchOutputs = std::max(0, effectOutputs - mContextOutputs);
    mScratch.assign(static_cast<std::size_t>(scratchInputs + scratchOutputs) * kScratchFrames, 0.0f);
    mInputs.assign(static_cast<std::size_t>(effectInputs), nullptr);
    mOutputs.assign(static_cast<std::size_t>(effectOutputs), nullptr);
    float* scratch = mScratch.data();
    // Only positions past the context's channels point into scratch; lower positions stay null
    // until Map copies the context's pointers in.
    for (int32_t c = mContextInputs; c < effectInputs; ++c, scratch += kScratchFrames)
        mInputs[static_cast<std::size_t>(c)] = scratch;
    for (int32_t c = mContextOutputs; c < effectOutputs; ++c, scratch += kScratchFrames)
        mOutputs[static_cast<std::size_t>(c)] = scratch;
    mPrepared = true;
    return true;
}

bool CVst2ChannelMap::Map(float** contextInputs, float** contextOutputs, int32_t frames, float**& inputs,
                          float**& outputs)
{
    const bool needsScratch = mEffectInputs > mContextInputs || mEffectOutputs > mContextOutputs;
    // The length limit applies only when scratch channels are in use.
    if (!mPrepared || (needsScratch && frames > kScratchFrames)) {
        SilenceOutputs(contextOutputs, frames);
        return false;
    }
    const auto bytes = static_cast<std::size_t>(frames) * sizeof(float);
    // Context outputs past the effect's count are zeroed; in the example above, that is context
    // output 1.
    for (int32_t c = mEffectOutputs; c < mContextOutputs; ++c)
        std::memset(contextOutputs[c], 0, bytes);
    if (mEffectInputs <= mContextInputs) {
        inputs = contextInputs;
    } else {
        // The context's pointers are copied in each block, and scratch inputs are zeroed for this
        // block's length.
        std::copy_n(contextInputs, mContextInputs, mInputs.begin());
        for (int32_t c = mContextInputs; c < mEffectInputs; ++c)
            std::memset(mInputs[static_cast<std::size_t>(c)], 0, bytes);
        inputs = mInputs.data();
    }
    if (mEffectOutputs <= mContextOutputs) {
        outputs = contextOutputs;
    } else {
        std::copy_n(contextOutputs, mContextOutputs, mOutputs.begin());
        outputs = mOutputs.data();
    }
    return true;
}

void CVst2ChannelMap::SilenceOutputs(float** contextOutputs, int32_t frames) const
{
    // A negative length writes nothing.
    const auto bytes = static_cast<std::size_t>(std::max(frames, 0)) * sizeof(float);
    for (int32_t c = 0; c < mContextOutputs; ++c)
        std::memset(contextOutputs[c], 0, bytes);
}

/*
 * Builds the buffers, MIDI nodes and pointer arrays that one AAX render call reads, then checks
 * what an effect left in the outputs. The constructor fills every input channel with `frames`
 * zeros and every output channel with `frames` copies of `stale`. It then points the context at
 * the block's own members, so the block must not move while the context is in use. ChannelIs
 * checks whole channels, and Peak checks only the first `length` samples.
 */
#include "RenderBlock.h"

#include <algorithm>
#include <cmath>

RenderBlock::RenderBlock(int32_t frames, float rate, float stale)
    : sampleRate(rate),
      length(frames),
      inputs(kHostBridge_InputChannels, std::vector<float>(static_cast<std::size_t>(frames), 0.0f)),
      outputs(kHostBridge_OutputChannels, std::vector<float>(static_cast<std::size_t>(frames), stale))
{
    // The pointers are taken once the channel vectors have their final size; resizing a channel
    // later would leave these pointers dangling.
    for (auto& channel : inputs)
        inputPointers.push_back(channel.data());
    for (auto& channel : outputs)
        outputPointers.push_back(channel.data());
    // Each field points at a member rather than holding a copy, so a test that lowers `length` or
    // changes `bypass` after construction changes what the next Process call sees.
    context.mBypass = &bypass;
    context.mSampleRate = &sampleRate;
    context.mMidiIn = &midiIn;
    context.mMidiOut = &midiOut;
    context.mTransport = &transportNode;
    context.mAudioIn = inputPointers.data();
    context.mAudioOut = outputPointers.data();
    context.mBufferLength = &length;
}

bool RenderBlock::ChannelIs(int channel, float value) const
{
    const auto& samples = outputs.at(static_cast<std::size_t>(channel));
    return std::all_of(samples.begin(), samples.end(), [value](float sample) { return sample == value; });
}

float RenderBlock::Peak(int channel) const
{
    const auto& samples = outputs.at(static_cast<std::size_t>(channel));
    // A negative length scans nothing, and a length past the buffer is cut to the channel size: -1
    // scans 0 samples, and 300 on a 128-frame block scans 128.
    const auto rendered = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), 0, samples.size());
    float peak = 0.0f;
    for (std::size_t i = 0; i < rendered; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

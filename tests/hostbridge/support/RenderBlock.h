#pragma once

// One render call's context as the AAX host fills it, with buffers of its own: `frames` samples in every
// channel, the outputs holding `stale` (what the AAX host left there) before the call, and MIDI in, MIDI
// out and transport nodes. `length` may be lowered after construction, never raised past `frames`.
#include "FakeMidiNode.h"
#include "HostBridge_AlgContext.h"

#include <cstdint>
#include <vector>

struct RenderBlock {
    static constexpr float kLeftOver = 7.0f;

    explicit RenderBlock(int32_t frames = 128, float rate = 48000.0f, float stale = kLeftOver);
    RenderBlock(const RenderBlock&) = delete;
    RenderBlock& operator=(const RenderBlock&) = delete;

    HostBridge_AlgContext* Context() { return &context; }
    // Whether every sample of output channel `channel`, past `length` too, equals `value`.
    bool ChannelIs(int channel, float value) const;
    // The largest magnitude in output channel `channel` within `length`.
    float Peak(int channel) const;

    int32_t bypass = 0;
    float sampleRate;
    int32_t length;
    FakeMidiNode midiIn;
    FakeMidiNode midiOut;
    FakeMidiNode transportNode;
    FakeMidiNode& midi = midiIn;
    std::vector<std::vector<float>> inputs;
    std::vector<std::vector<float>> outputs;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    HostBridge_AlgContext context{};
};

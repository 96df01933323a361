#pragma once

// One render call's context as the AAX host fills it: buffers, MIDI packets, transport and rate.
#include "AAX_IMIDINode.h"
#include "AAX_ITransport.h"
#include "HostBridge_AlgContext.h"

#include <array>
#include <vector>

class FakeTransport : public AAX_ITransport {
public:
    AAX_Result GetCurrentTempo(double* value) const override { return *value = tempo, AAX_SUCCESS; }
    AAX_Result GetCurrentMeter(int32_t* n, int32_t* d) const override
    {
        *n = numerator;
        *d = denominator;
        return AAX_SUCCESS;
    }
    AAX_Result IsTransportPlaying(bool* value) const override { return *value = playing, AAX_SUCCESS; }
    AAX_Result GetCurrentTickPosition(int64_t* value) const override { return *value = ticks, AAX_SUCCESS; }
    AAX_Result GetCurrentNativeSampleLocation(int64_t* value) const override { return *value = samples, AAX_SUCCESS; }

    double tempo = 120;
    int32_t numerator = 4;
    int32_t denominator = 4;
    bool playing = false;
    int64_t ticks = 0;
    int64_t samples = 0;
};

class FakeMidiNode : public AAX_IMIDINode {
public:
    AAX_CMidiStream* GetNodeBuffer() override
    {
        mStream = {static_cast<uint32_t>(packets.size()), packets.data()};
        return &mStream;
    }
    AAX_Result PostMIDIPacket(AAX_CMidiPacket*) override { return AAX_SUCCESS; }
    AAX_ITransport* GetTransport() override { return &transport; }

    void Add(uint32_t timestamp, unsigned char status, unsigned char d1 = 0, unsigned char d2 = 0, bool immediate = false)
    {
        packets.push_back({timestamp, 3, {status, d1, d2, 0}, static_cast<AAX_CBoolean>(immediate)});
    }

    std::vector<AAX_CMidiPacket> packets;
    FakeTransport transport;

private:
    AAX_CMidiStream mStream{};
};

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
        context = {&bypass, &sampleRate, &midi, nullptr, &midi, inputPointers.data(), outputPointers.data(), &length, nullptr};
        return &context;
    }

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

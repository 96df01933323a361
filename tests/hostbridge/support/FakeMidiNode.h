#pragma once

// A MIDI node and transport as the AAX host hands them to a render call.
#include "AAX_IMIDINode.h"
#include "AAX_ITransport.h"

#include <cstdint>
#include <vector>

class FakeTransport : public AAX_ITransport {
public:
    AAX_Result GetCurrentTempo(double* tempo) const override;
    AAX_Result GetCurrentMeter(int32_t* numerator, int32_t* denominator) const override;
    AAX_Result IsTransportPlaying(bool* playing) const override;
    AAX_Result GetCurrentTickPosition(int64_t* ticks) const override;
    AAX_Result GetCurrentNativeSampleLocation(int64_t* sample) const override;

    double tempo = 120.0;
    int32_t numerator = 4;
    int32_t denominator = 4;
    bool playing = false;
    int64_t ticks = 0;
    int64_t sample = 0;
};

// The packets of the block, the packets posted to it (64 of them without allocating), and its transport.
class FakeMidiNode : public AAX_IMIDINode {
public:
    FakeMidiNode() { posted.reserve(64); }
    AAX_CMidiStream* GetNodeBuffer() override;
    AAX_Result PostMIDIPacket(AAX_CMidiPacket* packet) override;
    AAX_ITransport* GetTransport() override { return &transport; }

    // Appends a packet of three bytes.
    void Add(uint32_t timestamp, unsigned char status, unsigned char d1 = 0, unsigned char d2 = 0, bool immediate = false);

    std::vector<AAX_CMidiPacket> packets;
    std::vector<AAX_CMidiPacket> posted;
    FakeTransport transport;

private:
    AAX_CMidiStream mStream{};
};

// A packet of up to four bytes; its length is the number of bytes given.
AAX_CMidiPacket MidiPacket(uint32_t timestamp, std::vector<unsigned char> bytes, bool immediate = false);

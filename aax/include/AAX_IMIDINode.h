#pragma once

#include "AAX.h"
#include "AAX_ITransport.h"

// One MIDI message of a render block, at a sample offset into the block.
struct AAX_CMidiPacket {
    uint32_t mTimestamp;
    uint32_t mLength;
    unsigned char mData[4];
    AAX_CBoolean mIsImmediate;
};

// The packets of one block.
struct AAX_CMidiStream {
    uint32_t mBufferSize;      // number of packets
    AAX_CMidiPacket* mBuffer;
};

// A MIDI node of a render context: the block's packets, a way to send packets, and the transport.
class AAX_IMIDINode {
public:
    virtual ~AAX_IMIDINode() = default;

    virtual AAX_CMidiStream* GetNodeBuffer() = 0;
    virtual AAX_Result PostMIDIPacket(AAX_CMidiPacket* packet) = 0;
    virtual AAX_ITransport* GetTransport() = 0;
};

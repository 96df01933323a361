/*
 * Implements the fake transport and the fake MIDI node. The transport answers each query from its
 * public fields and always succeeds. The node's buffer shows the test's packets, and the node
 * keeps a copy of each packet posted to it.
 */
#include "FakeMidiNode.h"

#include <algorithm>

AAX_Result FakeTransport::GetCurrentTempo(double* value) const
{
    *value = tempo;
    return AAX_SUCCESS;
}

AAX_Result FakeTransport::GetCurrentMeter(int32_t* top, int32_t* bottom) const
{
    *top = numerator;
    *bottom = denominator;
    return AAX_SUCCESS;
}

AAX_Result FakeTransport::IsTransportPlaying(bool* value) const
{
    *value = playing;
    return AAX_SUCCESS;
}

AAX_Result FakeTransport::GetCurrentTickPosition(int64_t* value) const
{
    *value = ticks;
    return AAX_SUCCESS;
}

AAX_Result FakeTransport::GetCurrentNativeSampleLocation(int64_t* value) const
{
    *value = sample;
    return AAX_SUCCESS;
}

AAX_CMidiStream* FakeMidiNode::GetNodeBuffer()
{
    mStream.mBufferSize = static_cast<uint32_t>(packets.size());
    // The stream is refreshed on every call, because packets may have grown and moved since the
    // last one.
    mStream.mBuffer = packets.data();
    return &mStream;
}

AAX_Result FakeMidiNode::PostMIDIPacket(AAX_CMidiPacket* packet)
{
    // The packet is copied, so the caller may reuse its own.
    posted.push_back(*packet);
    return AAX_SUCCESS;
}

void FakeMidiNode::Add(uint32_t timestamp, unsigned char status, unsigned char d1, unsigned char d2, bool immediate)
{
    packets.push_back(MidiPacket(timestamp, {status, d1, d2}, immediate));
}

AAX_CMidiPacket MidiPacket(uint32_t timestamp, std::vector<unsigned char> bytes, bool immediate)
{
    AAX_CMidiPacket packet{};
    packet.mTimestamp = timestamp;
    packet.mLength = static_cast<uint32_t>(bytes.size());
    // The packet was zero-initialized above, so unused data bytes stay 0; no more than four bytes
    // are copied.
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), 4), packet.mData);
    packet.mIsImmediate = immediate;
    return packet;
}

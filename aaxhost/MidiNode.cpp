/*
 * Backs the node's stream with a fixed array of kCapacity packets, and keeps posted packets in a
 * vector reserved to the same size, so neither store reallocates while packets are set or posted.
 */
#include "MidiNode.h"

#include <algorithm>

namespace Vantrel::AAXHost {

MidiNode::MidiNode(AAX_ITransport* transport) : mTransport(transport), mPackets(kCapacity)
{
    mPosted.reserve(kCapacity);
    // The stream points at this array for the node's whole life; only mBufferSize changes from
    // block to block.
    mStream.mBuffer = mPackets.data();
}

bool MidiNode::SetPackets(const std::vector<AAX_CMidiPacket>& packets)
{
    const size_t count = std::min<size_t>(packets.size(), kCapacity);
    std::copy_n(packets.begin(), count, mPackets.begin());
    mStream.mBufferSize = static_cast<uint32_t>(count);
    return count == packets.size();
}

std::vector<AAX_CMidiPacket> MidiNode::TakePosted()
{
    // The packets are returned as a copy and the store is cleared, keeping its reserved capacity.
    std::vector<AAX_CMidiPacket> posted(mPosted.begin(), mPosted.end());
    mPosted.clear();
    return posted;
}

AAX_Result MidiNode::PostMIDIPacket(AAX_CMidiPacket* packet)
{
    if (packet == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    // Never grows on the render thread.
    if (mPosted.size() >= kCapacity)
        return AAX_ERROR_INVALID_ARGUMENT;
    mPosted.push_back(*packet);
    return AAX_SUCCESS;
}

} // namespace Vantrel::AAXHost

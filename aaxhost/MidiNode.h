#pragma once

#include "AAX_IMIDINode.h"

#include <vector>

namespace Vantrel::AAXHost {

// A MIDI node of one render context. The render thread fills an input node's packets before each block
// and collects an output node's posted packets after it; both are bounded by the capacity.
class MidiNode : public AAX_IMIDINode {
public:
    static constexpr uint32_t kCapacity = 1024;

    explicit MidiNode(AAX_ITransport* transport);

    // The packets of the next block; those beyond the capacity are dropped (false).
    bool SetPackets(const std::vector<AAX_CMidiPacket>& packets);
    // The packets posted since the last call.
    std::vector<AAX_CMidiPacket> TakePosted();

    AAX_CMidiStream* GetNodeBuffer() override { return &mStream; }
    AAX_Result PostMIDIPacket(AAX_CMidiPacket* packet) override;
    AAX_ITransport* GetTransport() override { return mTransport; }

private:
    AAX_ITransport* mTransport;
    std::vector<AAX_CMidiPacket> mPackets;
    AAX_CMidiStream mStream{0, nullptr};
    std::vector<AAX_CMidiPacket> mPosted;
};

} // namespace Vantrel::AAXHost

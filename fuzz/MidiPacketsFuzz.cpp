// Arbitrary MIDI packet lists into both hosts' processing, over their test instruments.
//
// Input: one byte for the block length, then packets of 10 bytes each: a 4-byte timestamp, a length
// byte, four data bytes and the immediate flag, all as they come.
#include "CFakeHostVST2.h"
#include "CFakeHostVST3.h"
#include "RecordingOwner.h"
#include "RenderBlock.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr size_t kPacketBytes = 10;

template <class Host>
struct HostedInstrument {
    explicit HostedInstrument(const char* path) : owner(&rate), host(std::make_unique<Host>(&owner, path))
    {
        host->Init();
        host->SetupProcessing();
    }
    ~HostedInstrument() { host->Quit(); }
    FixedRateController rate{48000.0f};
    RecordingOwner owner;
    std::unique_ptr<Host> host;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static HostedInstrument<CFakeHostVST3> vst3(SCRIPTED_SYNTH_BUNDLE);
    static HostedInstrument<CFakeHostVST2> vst2(VST2_TEST_INSTRUMENT);
    static RenderBlock block(512, 48000.0f);
    if (size < 1)
        return 0;
    block.length = 1 + data[0] % 512;
    block.midi.packets.clear();
    block.midiOut.posted.clear();
    for (size_t at = 1; at + kPacketBytes <= size; at += kPacketBytes) {
        AAX_CMidiPacket packet{};
        std::memcpy(&packet.mTimestamp, data + at, 4);
        packet.mLength = data[at + 4];
        std::memcpy(packet.mData, data + at + 5, 4);
        packet.mIsImmediate = data[at + 9];
        block.midi.packets.push_back(packet);
    }
    vst3.host->Process(block.Context());
    vst2.host->Process(block.Context());
    return 0;
}

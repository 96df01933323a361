/*
 * Converts between AAX MIDI packets and VST 2 MIDI events. Incoming packets are copied whole into
 * zeroed events; outgoing events pass only as complete short messages, with their length taken
 * from the status byte.
 */
#include "Vst2MidiConversion.h"

#include <cstring>

uint32_t MidiMessageLength(unsigned char status)
{
    if (status < 0x80)
        return 0;
    // Channel messages other than program change and channel pressure take 3 bytes, e.g. 0x90
    // (note on) and 0xE0 (pitch bend).
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0))
        return 3;
    // 0xC0 to 0xDF take 2 bytes.
    if (status < 0xE0)
        return 2;
    // System messages: 0xF2 takes 3 bytes, 0xF1 and 0xF3 take 2, and the listed single-byte
    // messages take 1. 0xF0, 0xF7 and undefined ones give 0.
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    case 0xF6:
    case 0xF8:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:
    case 0xFF:
        return 1;
    default:
        return 0;
    }
}

void MidiEventFromPacket(const AAX_CMidiPacket& packet, VstMidiEvent& event)
{
    std::memset(&event, 0, sizeof event);
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.deltaFrames = static_cast<VstInt32>(packet.mTimestamp);
    event.flags = packet.mIsImmediate ? kVstMidiEventIsRealtime : 0;
    std::memcpy(event.midiData, packet.mData, sizeof event.midiData);
    event.noteOffset = 0;
    // The packet's third byte is copied into the note-off velocity whatever the message is.
    event.noteOffVelocity = static_cast<char>(packet.mData[2]);
}

bool MidiPacketFromEvent(const VstEvent* event, AAX_CMidiPacket& packet)
{
    std::memset(&packet, 0, sizeof packet);
    // The packet is already zeroed, so every refusal below leaves it empty.
    if (event == nullptr || event->type != kVstMidiType || event->deltaFrames < 0)
        return false;
    const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
    const uint32_t length = MidiMessageLength(static_cast<unsigned char>(midi->midiData[0]));
    if (length == 0)
        return false;
    // Data bytes must be below 0x80: 0x90 0x3C 0x80 is refused.
    for (uint32_t i = 1; i < length; ++i)
        if (static_cast<unsigned char>(midi->midiData[i]) >= 0x80)
            return false;
    packet.mTimestamp = static_cast<uint32_t>(midi->deltaFrames);
    packet.mLength = length;
    std::memcpy(packet.mData, midi->midiData, length);
    packet.mIsImmediate = false;
    return true;
}

#pragma once

#include "AAX_IMIDINode.h"
#include "Vst2Interface.h"

#include <cstdint>

// MIDI between AAX packets and VST 2 events, in both directions. Neither allocates: both run on the
// render thread.

// The number of bytes of the MIDI message that starts with `status`: 1 to 3, or 0 when it is no
// complete short message (a data byte, a sysex start or end, an undefined status).
uint32_t MidiMessageLength(unsigned char status);

// Fills `event` (all of it) from an incoming packet.
void MidiEventFromPacket(const AAX_CMidiPacket& packet, VstMidiEvent& event);

// Fills `packet` (all of it) from an event that the effect sends; false, leaving the packet zeroed,
// for anything that is not a well-formed short MIDI message.
bool MidiPacketFromEvent(const VstEvent* event, AAX_CMidiPacket& packet);

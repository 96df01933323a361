/*
 * Add converts one packet into the next preallocated event slot and appends its pointer, refusing
 * once kRoom events are held.
 */
#include "Vst2EventList.h"

#include "Vst2MidiConversion.h"

bool CVst2EventList::Add(const AAX_CMidiPacket& packet)
{
    if (mList->numEvents >= kRoom)
        return false;
    VstMidiEvent& event = mList->midiEvents[mList->numEvents];
    MidiEventFromPacket(packet, event);
    mList->events[mList->numEvents++] = reinterpret_cast<VstEvent*>(&event);
    return true;
}

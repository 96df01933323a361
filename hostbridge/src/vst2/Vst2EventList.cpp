#include "Vst2EventList.h"

#include "Vst2MidiConversion.h"

CVst2EventList::CVst2EventList() : mList(std::make_unique<List>())
{
    for (int32_t i = 0; i < kRoom; ++i)
        mList->events[i] = reinterpret_cast<VstEvent*>(&mList->midiEvents[i]);
}

bool CVst2EventList::Add(const AAX_CMidiPacket& packet)
{
    if (mList->numEvents >= kRoom)
        return false;
    MidiEventFromPacket(packet, mList->midiEvents[mList->numEvents++]);
    return true;
}

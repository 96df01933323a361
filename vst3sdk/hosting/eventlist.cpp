/*
 * Keeps one block's events in a vector sized once at construction (a negative room becomes zero).
 * addEvent appends until the room is full, and getEvent copies an event out by index.
 */
#include "eventlist.h"

namespace Steinberg::Vst {

EventList::EventList(int32 room) : mEvents(static_cast<size_t>(room > 0 ? room : 0)) {}

tresult PLUGIN_API EventList::getEvent(int32 index, Event& e)
{
    if (index < 0 || index >= mCount)
        return kInvalidArgument;
    e = mEvents[static_cast<size_t>(index)];
    return kResultTrue;
}

tresult PLUGIN_API EventList::addEvent(Event& e)
{
    // A full room fails with kResultFalse instead of growing the vector, so adding an event never
    // allocates.
    if (mCount == getRoom())
        return kResultFalse;
    mEvents[static_cast<size_t>(mCount++)] = e;
    return kResultTrue;
}

tresult PLUGIN_API EventList::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IEventList)
    QUERY_INTERFACE(iid, obj, IEventList::iid, IEventList)
    *obj = nullptr;
    return kNoInterface;
}

} // namespace Steinberg::Vst

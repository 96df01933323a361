#pragma once

#include "AAX_IMIDINode.h"
#include "Vst2Interface.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// The incoming MIDI of one block as one VstEvents list, in room made at construction: a VST 2 effect
// takes one list per block, and many effects forget at each effProcessEvents call what an earlier call
// gave them. The effect gets the list as writable memory and may reorder its pointers: Add sets the
// pointer of each event it adds. Clear and Add run on the render thread and allocate nothing.
class CVst2EventList {
public:
    // Most events of one block; as many as the VST 3 host's event list holds.
    static constexpr int32_t kRoom = 2048;

    void Clear() { mList->numEvents = 0; }
    // False, leaving the list as it was, when it is full.
    bool Add(const AAX_CMidiPacket& packet);
    // The list in the form effProcessEvents takes.
    VstEvents* Events() { return reinterpret_cast<VstEvents*>(mList.get()); }

private:
    // A VstEvents whose pointer array has room for kRoom events, and the events they point to.
    struct List {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[kRoom];
        VstMidiEvent midiEvents[kRoom];
    };
    static_assert(offsetof(List, events) == offsetof(VstEvents, events));

    std::unique_ptr<List> mList = std::make_unique<List>();
};

#pragma once

#include "CMidiMappingTables.h"
#include "MidiParameterRing.h"

#include "CLog.h"

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

class AAX_IMIDINode;

// Turns a block's AAX MIDI into the block's VST 3 events and, through the plug-in's MIDI mapping,
// parameter changes; the parameter values also go into the ring for the edit controller.
// Render thread: no allocation, no lock.
class CHandleMidi {
public:
    // blockTag: the block that takes the changes, which the ring's values carry.
    CHandleMidi(const CMidiMappingTables& tables, MidiParameterRing& ring, uint32_t blockTag = 0)
        : mTables(tables), mRing(ring), mBlockTag(blockTag)
    {
    }

    void PushInputMidiEvents(AAX_IMIDINode* midiIn, Steinberg::Vst::IEventList* events,
                             Steinberg::Vst::IParameterChanges* changes);

private:
    // A debug line of the conversion, when the block's check found the category on.
    template <class... Values>
    void Trace(const Values&... values) const
    {
        if (mTraced)
            CLog::Debug("midi", "CHandleMidi::PushInputMidiEvents ", values...);
    }
    // Adds the point to the block's changes and the value to the ring; the queue's index, or -1.
    Steinberg::int32 AddParameterPoint(Steinberg::Vst::IParameterChanges* changes, int32_t id,
                                       Steinberg::int32 sampleOffset, double value);
    int32_t MappedParameter(int32_t channel, int32_t controller) const;

    const CMidiMappingTables& mTables;
    MidiParameterRing& mRing;
    const uint32_t mBlockTag;
    bool mTraced = false;
};

#pragma once

#include "pluginterfaces/vst/vsttypes.h"

#include <boost/lockfree/spsc_queue.hpp>

#include <cstdint>

// Parameter values that MIDI produced on the render thread, on their way to the edit controller on the
// main thread: one producer, one consumer, 128 entries, no lock. A push into a full ring is dropped.
struct MidiParameterEntry {
    Steinberg::Vst::ParamID id;
    Steinberg::Vst::ParamValue value;
    uint32_t blockTag = 0; // the block that carried it
};

using MidiParameterRing = boost::lockfree::spsc_queue<MidiParameterEntry, boost::lockfree::capacity<128>>;

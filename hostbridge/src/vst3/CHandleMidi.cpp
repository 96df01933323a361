/*
 * Converts each packet of a block's AAX MIDI stream into VST 3 note events or mapped parameter
 * points. Notes and poly pressure go straight to the event list. Controllers, pitch bend, channel
 * pressure and program changes are looked up per channel and, when mapped, added through
 * AddParameterPoint. That call also pushes the value into the ring, tagged with the block.
 */
#include "CHandleMidi.h"

#include "AAX_IMIDINode.h"
#include "LogSource.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Scales a 7-bit data byte to 0..1: 127 gives 1.0, 64 gives about 0.504.
constexpr float kOneOver127 = 1.0f / 127.0f;

// The caller has set the type and payload. The packet's timestamp becomes the sample offset within
// the block, and an immediate packet is marked live.
void AddNoteEvent(IEventList* events, const AAX_CMidiPacket& packet, Event& event)
{
    event.busIndex = 0;
    event.sampleOffset = static_cast<int32>(packet.mTimestamp);
    event.ppqPosition = 0;
    event.flags = packet.mIsImmediate ? Event::kIsLive : 0;
    // Without an event input bus the plug-in takes no notes.
    if (events != nullptr)
        events->addEvent(event);
}

} // namespace

int32_t CHandleMidi::MappedParameter(int32_t channel, int32_t controller) const
{
    // A channel whose table was never filled maps no controller, so every lookup on it yields
    // kNone.
    const auto* table = mTables.Controllers(channel);
    if (table == nullptr)
        return CMidiMappingTables::kNone;
    // The index must stay within 0..129, which the 7-bit mask and the after-touch and pitch-bend
    // constants keep.
    return (*table)[static_cast<size_t>(controller)].load(std::memory_order_relaxed);
}

int32 CHandleMidi::AddParameterPoint(IParameterChanges* changes, int32_t id, int32 sampleOffset, double value)
{
    int32 index = -1;
    // The call writes the queue's index for the id; with no change list, no point is added.
    IParamValueQueue* queue = changes != nullptr ? changes->addParameterData(static_cast<ParamID>(id), index) : nullptr;
    if (queue != nullptr) {
        int32 pointIndex = 0;
        queue->addPoint(sampleOffset, value, pointIndex);
    }
    // The processor has the change already; a full ring only costs the controller an intermediate value.
    mRing.push(MidiParameterEntry{static_cast<ParamID>(id), value, mBlockTag});
    // A result of -1 tells the caller that no point reached the processor, so nothing is traced.
    return queue != nullptr ? index : -1;
}

void CHandleMidi::PushInputMidiEvents(AAX_IMIDINode* midiIn, IEventList* events, IParameterChanges* changes)
{
    if (midiIn == nullptr)
        return;
    const AAX_CMidiStream* stream = midiIn->GetNodeBuffer();
    if (stream == nullptr || stream->mBuffer == nullptr || stream->mBufferSize == 0)
        return;
    // One check per block: with the category off, the packets make no log call.
    mTraced = CLog::MayLog("midi", kLogDebug);
    for (uint32_t p = 0; p < stream->mBufferSize; ++p) {
        const AAX_CMidiPacket& packet = stream->mBuffer[p];
        const uint8_t status = packet.mData[0];
        // The status byte's low nibble is the channel, 0 to 15. The data bytes are masked to seven
        // bits, which keeps values within 0..1 and controller numbers within the table.
        const int16 channel = status & 0x0F;
        const uint8_t d1 = packet.mData[1] & 0x7F;
        const uint8_t d2 = packet.mData[2] & 0x7F;
        const auto timestamp = static_cast<int32>(packet.mTimestamp);
        Event event{};
        switch (status & 0xF0) {
        case 0x80:
            Trace("kNoteOff - pitch:", static_cast<int>(d1));
            event.type = Event::kNoteOffEvent;
            // The release velocity is scaled, the note id -1 means none, and the tuning is 0.
            event.noteOff = {channel, static_cast<int16>(d1), d2 * kOneOver127, -1, 0.0f};
            AddNoteEvent(events, packet, event);
            break;
        case 0x90:
            Trace("kNoteOn - pitch:", static_cast<int>(d1));
            event.type = Event::kNoteOnEvent;
            // The tuning is 0, the velocity is scaled, the length is 0 and the note id is -1. A
            // velocity of 0 stays a note-on here.
            event.noteOn = {channel, static_cast<int16>(d1), 0.0f, d2 * kOneOver127, 0, -1};
            AddNoteEvent(events, packet, event);
            break;
        case 0xA0:
            Trace("kPolyPressure");
            event.type = Event::kPolyPressureEvent;
            event.polyPressure = {channel, static_cast<int16>(d1), d2 * kOneOver127, -1};
            AddNoteEvent(events, packet, event);
            break;
        case 0xB0: {
            // A missing table is logged as an error, while an unmapped controller on an existing
            // table is only a warning.
            if (mTables.Controllers(channel) == nullptr) {
                CLog::Error("midi", "CHandleMidi::PushInputMidiEvents Input Controller Event - channel empty");
                break;
            }
            const int32_t id = MappedParameter(channel, d1);
            if (id == CMidiMappingTables::kNone) {
                CLog::Warning("midi", "CHandleMidi::PushInputMidiEvents Param not define");
                break;
            }
            const double value = d2 * static_cast<double>(kOneOver127);
            const int32 index = AddParameterPoint(changes, id, timestamp, value);
            if (index >= 0)
                Trace("kController AddPoint index ", index, " - value ",
                            value, " timestamp ", timestamp);
            break;
        }
        case 0xE0: {
            Trace("kPitchBendStatus");
            // Pitch bend is 14-bit, with the LSB in d1 and the MSB in d2. For example, d1 = 0 and
            // d2 = 64 give 8192 / 16383, about 0.50005, and 0x7F 0x7F give 1.0.
            const int32_t id = MappedParameter(channel, kPitchBend);
            if (id != CMidiMappingTables::kNone)
                AddParameterPoint(changes, id, timestamp, (d2 * 128 + d1) / 16383.0);
            break;
        }
        case 0xD0: {
            Trace("kAfterTouchStatus");
            // Channel pressure carries its value in the first data byte.
            const int32_t id = MappedParameter(channel, kAfterTouch);
            if (id != CMidiMappingTables::kNone)
                AddParameterPoint(changes, id, timestamp, d1 * static_cast<double>(kOneOver127));
            break;
        }
        case 0xC0: {
            Trace("kProgramChangeStatus");
            const int32_t id = mTables.ProgramChangeParameter(channel);
            const int32_t steps = mTables.ProgramChangeSteps(channel);
            // A program number above the step count is dropped.
            if (id == CMidiMappingTables::kNone || steps < 1 || d1 > steps)
                break;
            // Programs spread evenly over 0..1: with 4 steps, program 2 gives 0.5.
            AddParameterPoint(changes, id, timestamp, static_cast<double>(d1) / steps);
            break;
        }
        default:
            break;
        }
    }
}

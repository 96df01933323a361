// The render thread's side of the VST 2 host: one block, its time information and its MIDI.
#include "CFakeHostVST2.h"

#include "AAX_IMIDINode.h"
#include "AAX_ITransport.h"
#include "CLog.h"
#include "Vst2MidiConversion.h"

#include <algorithm>

namespace {

// Most events of one outgoing list that are looked at.
constexpr VstInt32 kMaxOutputEvents = 4096;

} // namespace

void CFakeHostVST2::Process(HostBridge_AlgContext* context)
{
    // Without output channels or a length there is nothing to write, so even silencing is skipped.
    if (context == nullptr || context->mAudioOut == nullptr || context->mBufferLength == nullptr)
        return;
    // The render callback and the VST 3 host take a negative length as an empty block too.
    const int32_t frames = std::max(*context->mBufferLength, int32_t{0});
    // With no effect loaded the block is silence; a negative length has already become 0, so -5
    // writes nothing.
    if (mEffect == nullptr) {
        mChannels.SilenceOutputs(context->mAudioOut, frames);
        return;
    }
    // Thread id and context are published for the duration of the block. This lets
    // PostOutputEvents, reached from the effect while it processes, post MIDI only from this
    // thread and only during this block.
    mProcessThread.store(std::this_thread::get_id());
    mContext.store(context);
    CLog::Debug("process", "VST2> Process Replacing...");
    // Time information and input MIDI reach the effect before processReplacing, in that order.
    UpdateTimeInfo(*context);
    PushInputEvents(context->mMidiIn);

    float** inputs = nullptr;
    float** outputs = nullptr;
    // When the effect's current counts differ from those the map was prepared for, the block is
    // silenced rather than handing over arrays of other sizes.
    if (!mChannels.IsPreparedFor(mEffect->numInputs, mEffect->numOutputs)) {
        CLog::Error("process", "Effect changed its channels to ", mEffect->numInputs, " inputs and ",
                    mEffect->numOutputs, " outputs: block silenced");
        mChannels.SilenceOutputs(context->mAudioOut, frames);
    } else if (!mChannels.Map(context->mAudioIn, context->mAudioOut, frames, inputs, outputs)) {
        CLog::Error("process", "Block of ", frames, " samples is longer than the scratch channels: silenced");
    } else {
        mEffect->processReplacing(mEffect, inputs, outputs, frames);
    }
    // Cleared before returning, so output events that arrive outside a block are dropped.
    mContext.store(nullptr);
    mProcessThread.store(std::thread::id());
}

void CFakeHostVST2::UpdateTimeInfo(const HostBridge_AlgContext& context)
{
    // The flags are rebuilt each block, so kVstTransportPlaying is set only while the transport
    // plays.
    mTimeInfo.flags = kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid;
    if (context.mSampleRate != nullptr) {
        const double rate = *context.mSampleRate;
        // A NaN rate counts as no change.
        if (rate == rate && rate != mTimeInfo.sampleRate) {
            mTimeInfo.sampleRate = rate;
            mSampleRate.store(rate);
            // A rate change is applied while suspended: mains off, new rate, mains on, all within
            // this block on the render thread.
            Dispatch(effMainsChanged, 0, 0);
            Dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
            Dispatch(effMainsChanged, 0, 1);
        }
    }
    AAX_ITransport* transport = context.mTransport != nullptr ? context.mTransport->GetTransport() : nullptr;
    if (transport == nullptr)
        return;
    int64_t samplePosition = 0;
    int64_t ticks = 0;
    bool playing = false;
    transport->GetCurrentNativeSampleLocation(&samplePosition);
    transport->GetCurrentTempo(&mTimeInfo.tempo);
    transport->GetCurrentMeter(&mTimeInfo.timeSigNumerator, &mTimeInfo.timeSigDenominator);
    transport->GetCurrentTickPosition(&ticks);
    transport->IsTransportPlaying(&playing);
    mTimeInfo.samplePos = static_cast<double>(samplePosition);
    // Ticks divided by ticks per quarter note give the position in quarter notes.
    mTimeInfo.ppqPos = static_cast<double>(ticks) * (1.0 / static_cast<double>(kAAX_TicksPerQuarterNote));
    if (playing)
        mTimeInfo.flags |= kVstTransportPlaying;
}

void CFakeHostVST2::PushInputEvents(AAX_IMIDINode* node)
{
    const AAX_CMidiStream* stream = node != nullptr ? node->GetNodeBuffer() : nullptr;
    // With no MIDI in the block, no effProcessEvents is sent at all.
    if (stream == nullptr || stream->mBuffer == nullptr || stream->mBufferSize == 0)
        return;
    constexpr auto room = static_cast<uint32_t>(CVst2EventList::kRoom);
    // Only kRoom packets fit: with 2100 packets and a room of 2048, 52 are logged as dropped, and
    // the loop stops at Add's refusal.
    if (stream->mBufferSize > room)
        CLog::Error("midi", "VST2 > ", stream->mBufferSize - room, " of ", stream->mBufferSize,
                    " MIDI packets of the block dropped: the event list holds ", room);
    // Reuses the preallocated list, so nothing is allocated on the render thread.
    mInputEvents.Clear();
    for (uint32_t i = 0; i < stream->mBufferSize; ++i) {
        if (!mInputEvents.Add(stream->mBuffer[i]))
            break;
        CLog::Error("midi", "VST2 > Push Input Event... NdNode = ", stream->mBufferSize);
    }
    Dispatch(effProcessEvents, 0, 0, mInputEvents.Events());
}

void CFakeHostVST2::PostOutputEvents(const VstEvents* events)
{
    HostBridge_AlgContext* context = mContext.load();
    if (context == nullptr || mProcessThread.load() != std::this_thread::get_id() || context->mMidiOut == nullptr ||
        events == nullptr)
        return;
    // The count is capped at 4096: an effect claiming 5000 events has its first 4096 read, and a
    // negative count reads none.
    const VstInt32 count = std::min(events->numEvents, kMaxOutputEvents);
    VstEvent* const* list = EventsOf(*events);
    for (VstInt32 i = 0; i < count; ++i) {
        AAX_CMidiPacket packet;
        // Events that are not well-formed short MIDI messages are skipped; the rest go out with
        // their frame offsets as timestamps.
        if (MidiPacketFromEvent(list[i], packet))
            context->mMidiOut->PostMIDIPacket(&packet);
    }
}

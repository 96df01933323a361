#include "parameterchangetransfer.h"

#include "parameterchanges.h"

#include <algorithm>
#include <bit>

namespace Steinberg::Vst {

void ParameterChangeTransfer::setMaxParameters(int32 maxParameters)
{
    const int32 parameters = std::max(maxParameters, 0);
    mRoom = std::max(parameters, kMinimumRoom);
    mQueue = std::make_unique<boost::lockfree::spsc_queue<Change>>(static_cast<size_t>(mRoom));
    mLatest = std::make_unique<LatestValue[]>(static_cast<size_t>(parameters));
    mHandedOut = std::make_unique<uint64_t[]>(static_cast<size_t>(parameters));
    mLatestCount = parameters;
    mNextSequence = 1;
    mOverflow.store(false);
    mScan = -1;
}

bool ParameterChangeTransfer::addChange(ParamID id, ParamValue value, int32 sampleOffset)
{
    const uint64_t sequence = mNextSequence++;
    if (!mOverflow.load(std::memory_order_acquire) && mQueue->push(Change{id, value, sampleOffset, sequence}))
        return true;
    if (id >= static_cast<ParamID>(mLatestCount))
        return false;
    auto& slot = mLatest[id];
    slot.bits.store(std::bit_cast<uint64_t>(value), std::memory_order_relaxed);
    slot.sequence.store(sequence, std::memory_order_release);
    slot.waiting.store(true, std::memory_order_release);
    mOverflow.store(true, std::memory_order_release);
    return true;
}

void ParameterChangeTransfer::transferChangesFrom(ParameterChanges& changes)
{
    for (int32 q = 0; q < changes.getParameterCount(); ++q) {
        IParamValueQueue* queue = changes.getParameterData(q);
        const ParamID id = queue->getParameterId();
        for (int32 p = 0; p < queue->getPointCount(); ++p) {
            int32 offset = 0;
            ParamValue value = 0;
            if (queue->getPoint(p, offset, value) == kResultTrue)
                addChange(id, value, offset);
        }
    }
}

bool ParameterChangeTransfer::isNewest(ParamID id, uint64_t sequence)
{
    if (id >= static_cast<ParamID>(mLatestCount))
        return true;
    if (sequence < mHandedOut[id])
        return false;
    mHandedOut[id] = sequence;
    return true;
}

bool ParameterChangeTransfer::takeLatestValue(ParamID& id, ParamValue& value)
{
    if (mScan < 0) {
        // Clear the mark before looking, so that a value kept meanwhile marks it again. Most blocks find
        // no mark: a plain load spares them the read-modify-write.
        if (!mOverflow.load(std::memory_order_relaxed) || !mOverflow.exchange(false, std::memory_order_acq_rel))
            return false;
        mScan = 0;
    }
    for (; mScan < mLatestCount; ++mScan) {
        auto& slot = mLatest[mScan];
        if (!slot.waiting.exchange(false, std::memory_order_acq_rel))
            continue;
        // The number first: the value read after it is at least as new.
        const uint64_t sequence = slot.sequence.load(std::memory_order_acquire);
        const ParamValue latest = std::bit_cast<ParamValue>(slot.bits.load(std::memory_order_relaxed));
        const auto slotId = static_cast<ParamID>(mScan);
        if (isNewest(slotId, sequence)) {
            ++mScan;
            id = slotId;
            value = latest;
            return true;
        }
    }
    mScan = -1;
    return false;
}

bool ParameterChangeTransfer::getNextChange(ParamID& id, ParamValue& value, int32& sampleOffset)
{
    Change change{};
    while (mScan < 0 && mQueue->pop(change)) {
        if (!isNewest(change.id, change.sequence))
            continue;
        id = change.id;
        value = change.value;
        sampleOffset = change.sampleOffset;
        return true;
    }
    sampleOffset = 0;
    return takeLatestValue(id, value);
}

void ParameterChangeTransfer::transferChangesTo(ParameterChanges& changes)
{
    ParamID id = 0;
    ParamValue value = 0;
    int32 offset = 0;
    while (getNextChange(id, value, offset)) {
        int32 index = 0;
        if (IParamValueQueue* queue = changes.addParameterData(id, index))
            queue->addPoint(offset, value, index);
    }
}

void ParameterChangeTransfer::removeChanges()
{
    mQueue->reset();
    for (int32 i = 0; i < mLatestCount; ++i) {
        mLatest[i].waiting.store(false);
        mHandedOut[i] = 0;
    }
    mOverflow.store(false);
    mScan = -1;
}

} // namespace Steinberg::Vst

/*
 * Carries parameter changes from producer threads into a block's ParameterChanges. The main,
 * other-thread and consumer sides each have a single-producer queue; other threads take turns on a
 * spin flag. When a push fails, that change and every later one on that side are kept instead as
 * the latest value per parameter, and the side is marked. Each change gets a number from one
 * shared counter. The consumer pops the oldest queue head across all sides, then scans the kept
 * values, and mHandedOut drops any change not newer than one already handed out for its parameter.
 * A Probe, when set, is told each number and each kept value.
 */
#include "parameterchangetransfer.h"

#include "parameterchanges.h"

#include <algorithm>
#include <bit>
#include <thread>

namespace Steinberg::Vst {

namespace {

// One probe for every instance. The release store and acquire load let a reader see the probe
// fully built.
std::atomic<ParameterChangeTransfer::Probe*> gProbe{nullptr};

ParameterChangeTransfer::Probe* probe()
{
    return gProbe.load(std::memory_order_acquire);
}

// Held for one push; a thread that finds it taken gives way until it is free.
class SpinGuard {
public:
    explicit SpinGuard(std::atomic_flag& flag) : mFlag(flag)
    {
        // The flag was clear, so the lock is held at once.
        if (!mFlag.test_and_set(std::memory_order_acquire))
            return;
        if (ParameterChangeTransfer::Probe* seam = probe())
            seam->waiting();
        // Spins with a relaxed test and yields until the flag looks clear, then retries the
        // acquiring test_and_set.
        do {
            while (mFlag.test(std::memory_order_relaxed))
                std::this_thread::yield();
        } while (mFlag.test_and_set(std::memory_order_acquire));
    }
    // The release publishes the push made under the guard to the next holder.
    ~SpinGuard() { mFlag.clear(std::memory_order_release); }
    SpinGuard(const SpinGuard&) = delete;
    SpinGuard& operator=(const SpinGuard&) = delete;

private:
    std::atomic_flag& mFlag;
};

} // namespace

void ParameterChangeTransfer::setProbe(Probe* seam)
{
    gProbe.store(seam, std::memory_order_release);
}

void ParameterChangeTransfer::setMaxParameters(int32 maxParameters)
{
    // A negative count becomes zero slots; the queue room is at least kMinimumRoom.
    const int32 parameters = std::max(maxParameters, 0);
    mRoom = std::max(parameters, kMinimumRoom);
    for (Side& side : mSides) {
        // Replaces the queues and slots outright, so no producer or consumer may run during this
        // call.
        side.queue = std::make_unique<boost::lockfree::spsc_queue<Change>>(static_cast<size_t>(mRoom));
        side.latest = std::make_unique<LatestValue[]>(static_cast<size_t>(parameters));
        side.overflow.store(false);
    }
    mHandedOut = std::make_unique<uint64_t[]>(static_cast<size_t>(parameters));
    mLatestCount = parameters;
    // Numbers start at 1, so a zero in mHandedOut never rejects a real change.
    mNextSequence.store(1);
    // The calling thread becomes the main thread that addChangeFromAnyThread recognises.
    mMainThread = std::this_thread::get_id();
    mScanSide = 0;
    mScan = -1;
}

bool ParameterChangeTransfer::addChange(ParamID id, ParamValue value, int32 sampleOffset)
{
    // The only producer: counting needs no read-modify-write.
    const uint64_t sequence = mNextSequence.load(std::memory_order_relaxed);
    mNextSequence.store(sequence + 1, std::memory_order_relaxed);
    return add(kMainSide, Change{id, value, sampleOffset, sequence});
}

bool ParameterChangeTransfer::addChangeFromAnyThread(ParamID id, ParamValue value, int32 sampleOffset)
{
    // The main thread pushes to its own side without the lock; fetch_add numbers the change
    // atomically.
    if (std::this_thread::get_id() == mMainThread)
        return add(kMainSide, Change{id, value, sampleOffset, mNextSequence.fetch_add(1, std::memory_order_relaxed)});
    // Serializes other threads so the other side's single-producer queue sees one pusher at a
    // time.
    SpinGuard guard(mOtherProducers);
    // Numbered under the lock, so that the other side's queue stays in number order.
    return add(kOtherSide, Change{id, value, sampleOffset, mNextSequence.fetch_add(1, std::memory_order_relaxed)});
}

bool ParameterChangeTransfer::addChangeFromConsumer(ParamID id, ParamValue value, int32 sampleOffset)
{
    return add(kConsumerSide, Change{id, value, sampleOffset, mNextSequence.fetch_add(1, std::memory_order_relaxed)});
}

bool ParameterChangeTransfer::add(SideIndex sideIndex, const Change& change)
{
    Probe* seam = probe();
    if (seam != nullptr)
        seam->numbered(change.id, change.sequence);
    Side& side = mSides[sideIndex];
    // While the side is marked, changes go to the slots even if the queue has room again; the
    // consumer clears the mark when it scans.
    if (!side.overflow.load(std::memory_order_acquire) && side.queue->push(change))
        return true;
    // An id with no slot cannot be kept, and the change is refused.
    if (change.id >= static_cast<ParamID>(mLatestCount))
        return false;
    auto& slot = side.latest[change.id];
    // sequence is stored before the value and written after it. The consumer reads written first
    // and sequence last, and takes the value only when the two match.
    slot.sequence.store(change.sequence, std::memory_order_relaxed);
    slot.bits.store(std::bit_cast<uint64_t>(change.value), std::memory_order_release);
    slot.sampleOffset.store(change.sampleOffset, std::memory_order_release);
    if (seam != nullptr)
        seam->keptUnconfirmed(change.id, change.sequence);
    slot.written.store(change.sequence, std::memory_order_release);
    // waiting is set before the side's mark, so a consumer that sees the mark finds the slot
    // waiting.
    slot.waiting.store(true, std::memory_order_release);
    side.overflow.store(true, std::memory_order_release);
    // Succeeds even though this kept value replaces any earlier kept one for the parameter.
    return true;
}

// Copies every point through addChange, the main side's producer; a refused change is ignored.
template <class Offset>
void ParameterChangeTransfer::transferPointsFrom(ParameterChanges& changes, Offset&& offsetOf)
{
    for (int32 q = 0; q < changes.getParameterCount(); ++q) {
        IParamValueQueue* queue = changes.getParameterData(q);
        const ParamID id = queue->getParameterId();
        for (int32 p = 0; p < queue->getPointCount(); ++p) {
            int32 offset = 0;
            ParamValue value = 0;
            if (queue->getPoint(p, offset, value) == kResultTrue)
                addChange(id, value, offsetOf(offset));
        }
    }
}

void ParameterChangeTransfer::transferChangesFrom(ParameterChanges& changes)
{
    transferPointsFrom(changes, [](int32 offset) { return offset; });
}

void ParameterChangeTransfer::transferChangesFrom(ParameterChanges& changes, int32 tag)
{
    // Gives every point the offset tag: with 0, all of them land at the start of the block.
    transferPointsFrom(changes, [tag](int32) { return tag; });
}

bool ParameterChangeTransfer::isNewest(ParamID id, uint64_t sequence)
{
    // Ids without a slot are not tracked, so they always count as newest.
    if (id >= static_cast<ParamID>(mLatestCount))
        return true;
    // The same number again is a kept value read before its producer marked it: already handed out.
    if (sequence <= mHandedOut[id])
        return false;
    mHandedOut[id] = sequence;
    return true;
}

bool ParameterChangeTransfer::takeLatestValue(ParamID& id, ParamValue& value, int32& sampleOffset)
{
    // mScanSide and mScan persist between calls, so each call hands out one value and the next
    // resumes. mScan -1 means the side's scan has not started.
    for (; mScanSide < kSideCount; ++mScanSide, mScan = -1) {
        Side& side = mSides[mScanSide];
        if (mScan < 0) {
            // Clear the mark before looking, so that a value kept meanwhile marks it again. Most blocks
            // find no mark: a plain load spares them the read-modify-write.
            if (!side.overflow.load(std::memory_order_relaxed) || !side.overflow.exchange(false, std::memory_order_acq_rel))
                continue;
            mScan = 0;
        }
        for (; mScan < mLatestCount; ++mScan) {
            auto& slot = side.latest[mScan];
            // The exchange clears the mark, so a slot is handed out at most once for each marking.
            if (!slot.waiting.exchange(false, std::memory_order_acq_rel))
                continue;
            // The value is whole when the number written before it is still the one written after it.
            // Otherwise a newer value is being written, and its producer marks the slot again.
            const uint64_t sequence = slot.written.load(std::memory_order_acquire);
            const ParamValue latest = std::bit_cast<ParamValue>(slot.bits.load(std::memory_order_acquire));
            const int32 latestOffset = slot.sampleOffset.load(std::memory_order_acquire);
            const auto slotId = static_cast<ParamID>(mScan);
            // On a mismatch the slot is skipped, and the producer still writing marks it again.
            if (slot.sequence.load(std::memory_order_relaxed) == sequence && isNewest(slotId, sequence)) {
                // Moves past this slot so the next call continues after it.
                ++mScan;
                id = slotId;
                value = latest;
                sampleOffset = latestOffset;
                return true;
            }
        }
    }
    // Every side is done; the next block starts again at the first side.
    mScanSide = 0;
    return false;
}

bool ParameterChangeTransfer::popOldest(Change& change)
{
    // Picks the side whose front has the lowest number: with fronts 7 and 5, the change numbered 5
    // comes first.
    Side* oldest = nullptr;
    for (Side& side : mSides) {
        if (side.queue->read_available() > 0 &&
            (oldest == nullptr || side.queue->front().sequence < oldest->queue->front().sequence))
            oldest = &side;
    }
    return oldest != nullptr && oldest->queue->pop(change);
}

bool ParameterChangeTransfer::getNextChange(ParamID& id, ParamValue& value, int32& sampleOffset)
{
    Change change{};
    // While kept values are handed out, the queues wait: what they hold now is newer.
    while (mScan < 0 && popOldest(change)) {
        // Skips changes not newer than one already handed out for the parameter.
        if (!isNewest(change.id, change.sequence))
            continue;
        id = change.id;
        value = change.value;
        sampleOffset = change.sampleOffset;
        return true;
    }
    return takeLatestValue(id, value, sampleOffset);
}

void ParameterChangeTransfer::transferChangesTo(ParameterChanges& changes)
{
    ParamID id = 0;
    ParamValue value = 0;
    int32 offset = 0;
    while (getNextChange(id, value, offset)) {
        int32 index = 0;
        // When all queues are used, addParameterData returns null and the change is dropped; a
        // failing addPoint is also ignored.
        if (IParamValueQueue* queue = changes.addParameterData(id, index))
            queue->addPoint(offset, value, index);
    }
}

void ParameterChangeTransfer::removeChanges()
{
    for (Side& side : mSides) {
        // boost's spsc_queue reset is not thread-safe, so no producer may push during it.
        side.queue->reset();
        for (int32 i = 0; i < mLatestCount; ++i)
            side.latest[i].waiting.store(false);
        side.overflow.store(false);
    }
    for (int32 i = 0; i < mLatestCount; ++i)
        mHandedOut[i] = 0;
    mScanSide = 0;
    mScan = -1;
}

} // namespace Steinberg::Vst

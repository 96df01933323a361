#include "CEditOrder.h"

#include <algorithm>

void CEditOrder::Resize(int32_t parameters)
{
    mCount = parameters > 0 ? parameters : 0;
    mCarriers = std::make_unique<std::atomic<uint64_t>[]>(static_cast<size_t>(mCount));
}

void CEditOrder::StartBlock()
{
    // Before the block takes its changes: an edit that reads an older serial after it was queued is taken by
    // this block or the next one.
    mSerial.store(mSerial.load(std::memory_order_relaxed) + 1, std::memory_order_seq_cst);
}

void CEditOrder::EditQueued(int32_t position)
{
    if (position < 0 || position >= mCount)
        return;
    mCarriers[static_cast<size_t>(position)].store(mSerial.load(std::memory_order_seq_cst) + 1,
                                                   std::memory_order_relaxed);
}

void CEditOrder::StateTaken()
{
    mStateSerial.store(mSerial.load(std::memory_order_seq_cst) + 1, std::memory_order_release);
}

bool CEditOrder::IsOlderThanEdit(int32_t position, uint32_t blockTag) const
{
    uint64_t carrier = mStateSerial.load(std::memory_order_acquire);
    if (position >= 0 && position < mCount)
        carrier = std::max(carrier, mCarriers[static_cast<size_t>(position)].load(std::memory_order_relaxed));
    if (carrier == 0)
        return false;
    // The tag's whole serial: the one nearest the current serial with those low bits (a tag may name the
    // block about to start).
    const uint64_t now = mSerial.load(std::memory_order_acquire);
    const uint64_t serial = now + static_cast<uint64_t>(static_cast<int64_t>(
                                      static_cast<int32_t>(blockTag - static_cast<uint32_t>(now))));
    return serial < carrier;
}

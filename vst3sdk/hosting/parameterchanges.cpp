/*
 * Implements a block's parameter changes on storage made beforehand. The pool holds chunks of 16
 * points, with mNext linking the free chunks into one list and each queue's chunks into its own
 * chain. ParameterChanges hands out queues in order of first use, one per parameter.
 * setMaxParameters sizes the pool and queues; clearQueue gives the used queues' chains back to the
 * pool between blocks.
 */
#include "parameterchanges.h"

#include <algorithm>

namespace Steinberg::Vst {

void ParameterPointPool::setChunkCount(int32 chunks)
{
    // Drops every point and chain, so queues holding chunks must be rebuilt afterwards, as
    // setMaxParameters does.
    mPoints.assign(static_cast<size_t>(chunks * kChunkPoints), Point{});
    mNext.resize(static_cast<size_t>(chunks));
    for (int32 i = 0; i < chunks; ++i)
        mNext[static_cast<size_t>(i)] = i + 1 < chunks ? i + 1 : kNoChunk;
    mFreeHead = chunks > 0 ? 0 : kNoChunk;
}

int32 ParameterPointPool::takeChunk()
{
    const int32 chunk = mFreeHead;
    if (chunk != kNoChunk) {
        mFreeHead = next(chunk);
        // The taken chunk is unlinked so that it ends its queue's chain.
        link(chunk, kNoChunk);
    }
    return chunk;
}

void ParameterPointPool::giveBackChain(int32 first)
{
    while (first != kNoChunk) {
        const int32 following = next(first);
        // Pushes each chunk onto the front of the free list; the chain's order reverses, and
        // nothing allocates.
        link(first, mFreeHead);
        mFreeHead = first;
        first = following;
    }
}

void ParameterValueQueue::clear()
{
    // A queue never attached to a pool has no chunks to give back.
    if (mPool != nullptr)
        mPool->giveBackChain(mFirstChunk);
    mFirstChunk = mLastChunk = ParameterPointPool::kNoChunk;
    mCount = 0;
}

ParameterPointPool::Point& ParameterValueQueue::at(int32 index)
{
    int32 chunk = mFirstChunk;
    // Walks the chain: index 37 skips 2 chunks and takes slot 5, so each access costs time linear
    // in the index.
    for (int32 skip = index / ParameterPointPool::kChunkPoints; skip > 0; --skip)
        chunk = mPool->next(chunk);
    return mPool->point(chunk, index % ParameterPointPool::kChunkPoints);
}

tresult PLUGIN_API ParameterValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= mCount)
        return kResultFalse;
    const auto& point = at(index);
    sampleOffset = point.sampleOffset;
    value = point.value;
    return kResultTrue;
}

tresult PLUGIN_API ParameterValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    index = -1;
    if (mPool == nullptr)
        return kResultFalse;
    int32 position = mCount;
    // An offset after the last point appends. Otherwise a linear search finds the first point at
    // or after the new offset.
    if (mCount > 0 && at(mCount - 1).sampleOffset >= sampleOffset) {
        position = 0;
        while (position < mCount && at(position).sampleOffset < sampleOffset)
            ++position;
        // An equal offset replaces that point's value; the count stays the same and no chunk is
        // taken.
        if (position < mCount && at(position).sampleOffset == sampleOffset) {
            at(position).value = value;
            index = position;
            return kResultTrue;
        }
    }
    // A chunk is needed only when every chunk is full: with 16 points, the 17th takes a second
    // chunk. A failure returns before anything changes.
    if (mCount % ParameterPointPool::kChunkPoints == 0) {
        const int32 chunk = mPool->takeChunk();
        if (chunk == ParameterPointPool::kNoChunk)
            return kResultFalse;
        if (mLastChunk == ParameterPointPool::kNoChunk)
            mFirstChunk = chunk;
        else
            mPool->link(mLastChunk, chunk);
        mLastChunk = chunk;
    }
    ++mCount;
    // Shifts later points up by one, across chunk borders, to open the sorted position.
    for (int32 i = mCount - 1; i > position; --i)
        at(i) = at(i - 1);
    at(position) = {sampleOffset, value};
    index = position;
    return kResultTrue;
}

tresult PLUGIN_API ParameterValueQueue::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IParamValueQueue)
    QUERY_INTERFACE(iid, obj, IParamValueQueue::iid, IParamValueQueue)
    *obj = nullptr;
    return kNoInterface;
}

void ParameterChanges::setMaxParameters(int32 maxParameters)
{
    // Keeps at least kMinimumQueues queues.
    const int32 queues = std::max(maxParameters, kMinimumQueues);
    // Chunks equal max(queues, 4096 / 16 = 256): 1000 parameters give 1000 chunks, and 10
    // parameters give 64 queues over 256 chunks.
    mPool.setChunkCount(std::max(queues, kMinimumPoints / ParameterPointPool::kChunkPoints));
    mQueues.clear();
    // The old queues were destroyed without clear(), so they give nothing back to the pool that
    // setChunkCount has just rebuilt.
    mQueues.resize(static_cast<size_t>(queues));
    for (auto& queue : mQueues)
        queue.attach(mPool);
    mUsedQueues = 0;
}

void ParameterChanges::clearQueue()
{
    // Only the used queues can hold chunks.
    for (int32 i = 0; i < mUsedQueues; ++i)
        mQueues[static_cast<size_t>(i)].clear();
    mUsedQueues = 0;
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
    if (index < 0 || index >= mUsedQueues)
        return nullptr;
    return &mQueues[static_cast<size_t>(index)];
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    // A linear search by id gives each parameter one queue per block.
    for (int32 i = 0; i < mUsedQueues; ++i) {
        if (mQueues[static_cast<size_t>(i)].getParameterId() == id) {
            index = i;
            return &mQueues[static_cast<size_t>(i)];
        }
    }
    if (mUsedQueues == getQueueCapacity()) {
        index = -1;
        return nullptr;
    }
    index = mUsedQueues++;
    auto& queue = mQueues[static_cast<size_t>(index)];
    // A queue past mUsedQueues was emptied by clearQueue, so only its id needs setting.
    queue.setParamID(id);
    return &queue;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IParameterChanges)
    QUERY_INTERFACE(iid, obj, IParameterChanges::iid, IParameterChanges)
    *obj = nullptr;
    return kNoInterface;
}

} // namespace Steinberg::Vst

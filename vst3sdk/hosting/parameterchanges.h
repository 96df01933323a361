#pragma once

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <vector>

namespace Steinberg::Vst {

// Storage for the points of every queue of one ParameterChanges, made beforehand: queues take and give
// back fixed-size chunks, so adding a point on the render thread never allocates.
class ParameterPointPool {
public:
    static constexpr int32 kChunkPoints = 16;
    static constexpr int32 kNoChunk = -1;

    struct Point {
        int32 sampleOffset;
        ParamValue value;
    };

    void setChunkCount(int32 chunks);
    // A free chunk, or kNoChunk when the pool is used up.
    int32 takeChunk();
    // Gives back a chain of chunks linked through next().
    void giveBackChain(int32 first);
    int32 next(int32 chunk) const { return mNext[static_cast<size_t>(chunk)]; }
    void link(int32 chunk, int32 following) { mNext[static_cast<size_t>(chunk)] = following; }
    Point& point(int32 chunk, int32 slot) { return mPoints[static_cast<size_t>(chunk * kChunkPoints + slot)]; }

private:
    std::vector<Point> mPoints;
    std::vector<int32> mNext;
    int32 mFreeHead = kNoChunk;
};

// The points of one parameter within a block, sorted by sample offset; one point per offset.
class ParameterValueQueue : public IParamValueQueue {
public:
    ParameterValueQueue() = default;
    ParameterValueQueue(const ParameterValueQueue&) = delete;
    ParameterValueQueue& operator=(const ParameterValueQueue&) = delete;
    ParameterValueQueue(ParameterValueQueue&&) = default;
    virtual ~ParameterValueQueue() = default;

    void attach(ParameterPointPool& pool) { mPool = &pool; }
    void setParamID(ParamID id) { mParamID = id; }
    void clear();

    ParamID PLUGIN_API getParameterId() override { return mParamID; }
    int32 PLUGIN_API getPointCount() override { return mCount; }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
    // Fails, leaving the queue as it was, when the pool has no chunk left for a new point.
    tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    ParameterPointPool::Point& at(int32 index);

    ParameterPointPool* mPool = nullptr;
    ParamID mParamID = 0;
    int32 mCount = 0;
    int32 mFirstChunk = ParameterPointPool::kNoChunk;
    int32 mLastChunk = ParameterPointPool::kNoChunk;
};

// The parameter changes of one block: a fixed number of queues over one point pool, both sized on the
// main thread by setMaxParameters.
class ParameterChanges : public IParameterChanges {
public:
    // Room kept even for a plug-in with few or no parameters (MIDI-mapped ids, late additions).
    static constexpr int32 kMinimumQueues = 64;
    static constexpr int32 kMinimumPoints = 4096;

    explicit ParameterChanges(int32 maxParameters = 0) { setMaxParameters(maxParameters); }
    virtual ~ParameterChanges() = default;

    void setMaxParameters(int32 maxParameters);
    void clearQueue();
    int32 getQueueCapacity() const { return static_cast<int32>(mQueues.size()); }

    int32 PLUGIN_API getParameterCount() override { return mUsedQueues; }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
    // The queue of the parameter, a new one when it has none yet; null with index -1 when all are used.
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    ParameterPointPool mPool;
    std::vector<ParameterValueQueue> mQueues;
    int32 mUsedQueues = 0;
};

} // namespace Steinberg::Vst

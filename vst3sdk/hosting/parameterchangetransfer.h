#pragma once

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <boost/lockfree/spsc_queue.hpp>

#include <atomic>
#include <cstdint>
#include <memory>

namespace Steinberg::Vst {

class ParameterChanges;

// Parameter changes handed from one thread to another: one producer, one consumer, no lock and no
// allocation after setMaxParameters. Changes queue up in arrival order; when the queue is full, the
// latest value of each parameter is kept in a slot of its own, so a parameter's last value is never lost.
class ParameterChangeTransfer {
public:
    // Queue room kept even for a plug-in with few or no parameters.
    static constexpr int32 kMinimumRoom = 512;

    explicit ParameterChangeTransfer(int32 maxParameters = 0) { setMaxParameters(maxParameters); }

    // Main thread, while neither side is running.
    void setMaxParameters(int32 maxParameters);
    int32 getRoom() const { return mRoom; }

    // Producer. False only when the queue is full and the id has no slot (an id past the parameter count).
    bool addChange(ParamID id, ParamValue value, int32 sampleOffset);
    // Producer: every point of every queue of the changes.
    void transferChangesFrom(ParameterChanges& changes);

    // Consumer: the next change in arrival order, then the kept latest values.
    bool getNextChange(ParamID& id, ParamValue& value, int32& sampleOffset);
    // Consumer: every waiting change into the changes, at their sample offsets.
    void transferChangesTo(ParameterChanges& changes);

    // Drops everything waiting; only while neither side is running.
    void removeChanges();

private:
    // Each change carries the producer's running number, so that the consumer can tell an older queued
    // change from a newer kept value of the same parameter and never hand out the older one last.
    struct Change {
        ParamID id;
        ParamValue value;
        int32 sampleOffset;
        uint64_t sequence;
    };
    struct LatestValue {
        std::atomic<uint64_t> bits{0};
        std::atomic<uint64_t> sequence{0};
        std::atomic<bool> waiting{false};
    };

    bool takeLatestValue(ParamID& id, ParamValue& value);
    // Consumer: whether a change of this number is newer than what was handed out for the id.
    bool isNewest(ParamID id, uint64_t sequence);

    int32 mRoom = 0;
    std::unique_ptr<boost::lockfree::spsc_queue<Change>> mQueue;
    std::unique_ptr<LatestValue[]> mLatest;
    int32 mLatestCount = 0;
    uint64_t mNextSequence = 1;                 // producer only
    std::unique_ptr<uint64_t[]> mHandedOut;      // consumer only: per id, the number last handed out
    // Set by the producer while kept values wait; while set, changes go to the slots.
    std::atomic<bool> mOverflow{false};
    // Consumer only: the next slot to look at while handing out kept values.
    int32 mScan = -1;
};

} // namespace Steinberg::Vst

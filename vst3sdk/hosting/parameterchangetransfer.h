#pragma once

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <boost/lockfree/spsc_queue.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace Steinberg::Vst {

class ParameterChanges;

// Parameter changes handed from producing threads to one consumer: no lock and no allocation on the
// consumer's side, no allocation after setMaxParameters. Changes queue up in arrival order; when a queue
// is full, the latest value of each parameter is kept in a slot of its own, so a parameter's last value is
// never lost, and an older change of a parameter is never handed out after a newer one.
//
// Producers use either addChange, one thread at a time (the render thread giving the processor's output),
// or addChangeFromAnyThread and addChangeFromConsumer, from any threads at once (the main thread forwarding
// the AAX side's changes, a plug-in editing from its own thread or from inside its process call). Each
// producing side has a single-producer queue and slots of its own: the main thread (the one that set the
// transfer up) adds to the first without a lock; the consumer's own thread, between its takes, adds to the
// third without a lock, so that it never waits for another thread; every other thread adds to the second
// one at a time, under a spin lock that only they take, held for one push. Every change is numbered from
// one running count, and the consumer merges the queues in that order.
class ParameterChangeTransfer {
public:
    // Queue room of each producing side, kept even for a plug-in with few or no parameters.
    static constexpr int32 kMinimumRoom = 512;

    explicit ParameterChangeTransfer(int32 maxParameters = 0) { setMaxParameters(maxParameters); }

    // Main thread, while neither side is running; the calling thread becomes the main producer.
    void setMaxParameters(int32 maxParameters);
    int32 getRoom() const { return mRoom; }

    // Producer, one thread at a time, never mixed with the two below. False only when the queue is
    // full and the id has no slot (an id past the parameter count).
    bool addChange(ParamID id, ParamValue value, int32 sampleOffset);
    // Producer, any thread. False as addChange.
    bool addChangeFromAnyThread(ParamID id, ParamValue value, int32 sampleOffset);
    // Producer, the consumer's own thread between its takes (a plug-in editing from inside the block that
    // took the changes): handed out at the next take. Mixes with addChangeFromAnyThread. False as addChange.
    bool addChangeFromConsumer(ParamID id, ParamValue value, int32 sampleOffset);
    // Producer, as addChange: every point of every queue of the changes.
    void transferChangesFrom(ParameterChanges& changes);
    // The same, each change with `tag` in place of its sample offset.
    void transferChangesFrom(ParameterChanges& changes, int32 tag);

    // Consumer: the next change in arrival order, then the kept latest values, each at the offset it came with.
    bool getNextChange(ParamID& id, ParamValue& value, int32& sampleOffset);
    // Consumer: every waiting change into the changes, at their sample offsets.
    void transferChangesTo(ParameterChanges& changes);

    // Drops everything waiting; only while neither side is running.
    void removeChanges();

    // Test seam: told, when set, where a producer can be held so that other producers and the consumer run
    // in between. One for the process; set and cleared while no thread adds.
    class Probe {
    public:
        virtual ~Probe() = default;
        // A change has its number and is not stored yet (another thread's, with the lock held).
        virtual void numbered(ParamID id, uint64_t sequence) = 0;
        // A kept value and the number before it are written, the number after it not yet.
        virtual void keptUnconfirmed(ParamID id, uint64_t sequence) = 0;
        // A thread found another one adding and waits until it is done.
        virtual void waiting() = 0;
    };
    static void setProbe(Probe* probe);

private:
    // Each change carries its running number, so that the consumer can merge the sides and tell an older
    // change from a newer kept value of the same parameter.
    struct Change {
        ParamID id;
        ParamValue value;
        int32 sampleOffset;
        uint64_t sequence;
    };
    // The number is written before the value and again after it, so that the consumer can tell a value
    // from the number of another write.
    struct LatestValue {
        std::atomic<uint64_t> sequence{0};
        std::atomic<uint64_t> bits{0};
        std::atomic<int32> sampleOffset{0};
        std::atomic<uint64_t> written{0};
        std::atomic<bool> waiting{false};
    };
    // What one producing side fills.
    struct Side {
        std::unique_ptr<boost::lockfree::spsc_queue<Change>> queue;
        std::unique_ptr<LatestValue[]> latest;
        // Set by the producer while kept values wait; while set, changes go to the slots.
        std::atomic<bool> overflow{false};
    };
    enum SideIndex { kMainSide, kOtherSide, kConsumerSide, kSideCount };

    bool add(SideIndex side, const Change& change);
    template <class Offset>
    void transferPointsFrom(ParameterChanges& changes, Offset&& offsetOf);
    // Consumer: the queued change of the lowest number.
    bool popOldest(Change& change);
    bool takeLatestValue(ParamID& id, ParamValue& value, int32& sampleOffset);
    // Consumer: whether a change of this number is newer than what was handed out for the id.
    bool isNewest(ParamID id, uint64_t sequence);

    int32 mRoom = 0;
    Side mSides[kSideCount];
    int32 mLatestCount = 0;
    std::atomic<uint64_t> mNextSequence{1};
    std::thread::id mMainThread;
    // Held by a thread other than the main one and the consumer's while it adds.
    std::atomic_flag mOtherProducers;
    std::unique_ptr<uint64_t[]> mHandedOut;      // consumer only: per id, the number last handed out
    // Consumer only: the side and the next slot to look at while handing out kept values.
    int32 mScanSide = 0;
    int32 mScan = -1;
};

} // namespace Steinberg::Vst

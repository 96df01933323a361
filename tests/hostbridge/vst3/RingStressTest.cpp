// The render/main hand-offs under real threads, for ThreadSanitizer: the parameter change transfer (with
// its kept latest values, from one producer and from several, the consumer's own thread among them) and the
// MIDI parameter ring. After the producers end, the consumer holds each parameter's last value.
#include "HeldProducer.h"
#include "MidiParameterRing.h"

#include "hosting/parameterchangetransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr int kParameters = 8;
constexpr int kChanges = 200000;

// Consumer: every change until the producers are done, per parameter in the order taken; betweenTakes, when
// given, runs before each round of takes.
std::map<ParamID, std::vector<ParamValue>> TakeUntilDone(ParameterChangeTransfer& transfer,
                                                         const std::atomic<bool>& done,
                                                         const std::function<void()>& betweenTakes = {})
{
    std::map<ParamID, std::vector<ParamValue>> taken;
    ParamID id = 0;
    ParamValue value = 0;
    int32 offset = 0;
    bool finished = false;
    while (!finished) {
        finished = done.load();
        if (betweenTakes)
            betweenTakes();
        while (transfer.getNextChange(id, value, offset))
            taken[id].push_back(value);
    }
    return taken;
}

// Neither an older value after a newer one nor one value twice.
bool GrowsStrictly(const std::vector<ParamValue>& values)
{
    return std::adjacent_find(values.begin(), values.end(), std::greater_equal<>()) == values.end();
}

TEST(RingStress, TransferKeepsEachParametersLastValueAcrossThreads)
{
    ParameterChangeTransfer transfer(kParameters);
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < kChanges; ++i)
            transfer.addChange(static_cast<ParamID>(i % kParameters), i, 0);
        done.store(true);
    });
    auto taken = TakeUntilDone(transfer, done);
    producer.join();
    for (int p = 0; p < kParameters; ++p) {
        const std::vector<ParamValue>& values = taken[static_cast<ParamID>(p)];
        ASSERT_FALSE(values.empty()) << "parameter " << p;
        EXPECT_TRUE(GrowsStrictly(values)) << "parameter " << p;
        EXPECT_EQ(values.back(), kChanges - kParameters + p);
    }
}

// The main thread and two other threads add at once while the consumer takes on a thread of its own and adds
// one change of its own before each round of takes. The main thread fills no more than its room, and the
// consumer one change a round, so each of their changes arrives once and in order, and the consumer never
// waits for another thread; the other threads' parameters never go back to an older value and end at their
// last one; no change carries another parameter's value.
TEST(RingStress, TransferTakesChangesFromEveryThreadWithoutLossOrTear)
{
    constexpr int kOtherChanges = 50000;
    constexpr double kSpan = 1e6; // a value is its parameter's id times this plus the change's number
    constexpr ParamID kConsumersOwn = 3;
    ParameterChangeTransfer transfer(kParameters); // made here: this is the main thread
    const int mainChanges = transfer.getRoom();
    HeldProducer waits; // armed for nothing: it only notes who waited
    std::atomic<bool> done{false};
    std::map<ParamID, std::vector<ParamValue>> taken;
    int consumersChanges = 0;
    std::thread::id consumerThread;
    std::thread consumer([&] {
        consumerThread = std::this_thread::get_id();
        taken = TakeUntilDone(transfer, done, [&] {
            transfer.addChangeFromConsumer(kConsumersOwn, kConsumersOwn * kSpan + consumersChanges++, 0);
        });
    });
    std::atomic<int> started{0};
    std::vector<std::thread> others;
    for (ParamID id : {ParamID{1}, ParamID{2}})
        others.emplace_back([&transfer, &started, id] {
            started.fetch_add(1);
            for (int i = 0; i < kOtherChanges; ++i)
                transfer.addChangeFromAnyThread(id, id * kSpan + i, 0);
        });
    while (started.load() < 2)
        std::this_thread::yield();
    for (int k = 0; k < mainChanges; ++k) {
        transfer.addChangeFromAnyThread(0, k, 0);
        std::this_thread::yield();
    }
    for (std::thread& other : others)
        other.join();
    done.store(true);
    consumer.join();

    std::vector<ParamValue> expectedMain(static_cast<size_t>(mainChanges));
    for (int k = 0; k < mainChanges; ++k)
        expectedMain[static_cast<size_t>(k)] = k;
    EXPECT_EQ(taken[0], expectedMain) << "the main thread's changes, each once and in order";
    std::vector<ParamValue> expectedConsumers(static_cast<size_t>(consumersChanges));
    for (int k = 0; k < consumersChanges; ++k)
        expectedConsumers[static_cast<size_t>(k)] = kConsumersOwn * kSpan + k;
    EXPECT_EQ(taken[kConsumersOwn], expectedConsumers) << "the consumer's own changes, each once and in order";
    EXPECT_FALSE(waits.Waited(consumerThread)) << "the consumer waited for another thread";
    for (ParamID id : {ParamID{1}, ParamID{2}}) {
        const std::vector<ParamValue>& values = taken[id];
        ASSERT_FALSE(values.empty()) << "parameter " << id;
        for (ParamValue value : values)
            EXPECT_EQ(static_cast<ParamID>(value / kSpan), id) << "another parameter's value: " << value;
        EXPECT_TRUE(GrowsStrictly(values)) << "parameter " << id;
        EXPECT_EQ(values.back(), id * kSpan + kOtherChanges - 1) << "parameter " << id;
    }
    EXPECT_EQ(taken.size(), 4u) << "changes of unknown ids";
}

TEST(RingStress, MidiParameterRingDeliversInOrderAndDropsOnlyWhenFull)
{
    MidiParameterRing ring;
    std::atomic<int> pushed{0};
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < kChanges; ++i)
            if (ring.push(MidiParameterEntry{static_cast<ParamID>(i % kParameters), double(i)}))
                pushed.fetch_add(1, std::memory_order_relaxed);
        done.store(true);
    });
    int popped = 0;
    double previous = -1;
    bool finished = false;
    while (!finished) {
        finished = done.load();
        ring.consume_all([&](const MidiParameterEntry& entry) {
            EXPECT_GT(entry.value, previous);
            previous = entry.value;
            ++popped;
        });
    }
    producer.join();
    EXPECT_EQ(popped, pushed.load());
}

} // namespace

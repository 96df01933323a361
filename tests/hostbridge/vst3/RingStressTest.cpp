// The render/main hand-offs under two real threads, for ThreadSanitizer: the parameter change transfer
// (with its kept latest values) and the MIDI parameter ring. After the producer ends, the consumer holds
// each parameter's last value.
#include "MidiParameterRing.h"

#include "hosting/parameterchangetransfer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr int kParameters = 8;
constexpr int kChanges = 200000;

TEST(RingStress, TransferKeepsEachParametersLastValueAcrossThreads)
{
    ParameterChangeTransfer transfer(kParameters);
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < kChanges; ++i)
            transfer.addChange(static_cast<ParamID>(i % kParameters), i, 0);
        done.store(true);
    });
    std::map<ParamID, ParamValue> last;
    ParamID id = 0;
    ParamValue value = 0;
    int32 offset = 0;
    bool finished = false;
    while (!finished) {
        finished = done.load();
        while (transfer.getNextChange(id, value, offset)) {
            EXPECT_GE(value, last[id]) << "an older value after a newer one";
            last[id] = value;
        }
    }
    producer.join();
    for (int p = 0; p < kParameters; ++p)
        EXPECT_EQ(last[static_cast<ParamID>(p)], kChanges - kParameters + p);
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

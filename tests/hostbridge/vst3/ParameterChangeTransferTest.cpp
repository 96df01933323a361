// Changes handed between threads: arrival order, also across the producing sides, a minimum room, the
// latest value of each parameter kept when a queue is full, and producers held half-way through an add.
#include "HeldProducer.h"

#include "hosting/parameterchanges.h"
#include "hosting/parameterchangetransfer.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

struct Change {
    ParamID id;
    ParamValue value;
    int32 offset;
};

std::vector<Change> Drain(ParameterChangeTransfer& transfer)
{
    std::vector<Change> changes;
    Change change{};
    while (transfer.getNextChange(change.id, change.value, change.offset))
        changes.push_back(change);
    return changes;
}

std::map<ParamID, ParamValue> LastValues(const std::vector<Change>& changes)
{
    std::map<ParamID, ParamValue> last;
    for (const auto& change : changes)
        last[change.id] = change.value;
    return last;
}

TEST(ParameterChangeTransfer, HandsChangesOnInArrivalOrder)
{
    ParameterChangeTransfer transfer(4);
    transfer.addChange(2, 0.2, 5);
    transfer.addChange(0, 0.0, 0);
    transfer.addChange(2, 0.3, 7);
    const auto changes = Drain(transfer);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].id, 2u);
    EXPECT_EQ(changes[0].offset, 5);
    EXPECT_EQ(changes[1].id, 0u);
    EXPECT_DOUBLE_EQ(changes[2].value, 0.3);
}

TEST(ParameterChangeTransfer, APlugInWithoutParametersStillHasRoom)
{
    ParameterChangeTransfer transfer(0);
    EXPECT_EQ(transfer.getRoom(), ParameterChangeTransfer::kMinimumRoom);
    for (int i = 0; i < ParameterChangeTransfer::kMinimumRoom; ++i)
        EXPECT_TRUE(transfer.addChange(static_cast<ParamID>(i), 0.5, 0));
    EXPECT_FALSE(transfer.addChange(0, 0.5, 0)) << "full, and no parameter to keep a value for";
    EXPECT_EQ(Drain(transfer).size(), static_cast<size_t>(ParameterChangeTransfer::kMinimumRoom));
}

TEST(ParameterChangeTransfer, AFullQueueNeverLosesTheLatestValue)
{
    ParameterChangeTransfer transfer(3);
    const int total = ParameterChangeTransfer::kMinimumRoom * 3;
    for (int i = 0; i < total; ++i)
        EXPECT_TRUE(transfer.addChange(static_cast<ParamID>(i % 3), i / double(total), 0));
    const auto last = LastValues(Drain(transfer));
    ASSERT_EQ(last.size(), 3u);
    for (ParamID id = 0; id < 3; ++id)
        EXPECT_DOUBLE_EQ(last.at(id), (total - 3 + id) / double(total)) << "parameter " << id;
}

TEST(ParameterChangeTransfer, AnOlderQueuedChangeNeverFollowsANewerKeptValue)
{
    constexpr int kRoom = ParameterChangeTransfer::kMinimumRoom;
    ParameterChangeTransfer transfer(3);
    for (int i = 0; i < kRoom; ++i)
        transfer.addChange(2, 0.1, 0);
    transfer.addChange(0, 0.2, 0); // kept: the queue is full
    transfer.addChange(1, 0.3, 0);
    std::vector<Change> changes;
    Change change{};
    // The consumer empties the queue and hands out the first kept value ...
    while (changes.size() < static_cast<size_t>(kRoom + 1) && transfer.getNextChange(change.id, change.value, change.offset))
        changes.push_back(change);
    ASSERT_EQ(changes.back().id, 0u);
    // ... while the producer queues 0.5 for parameter 1, fills the queue again and keeps 0.7 for it.
    transfer.addChange(1, 0.5, 0);
    for (int i = 1; i < kRoom; ++i)
        transfer.addChange(2, 0.1, 0);
    transfer.addChange(1, 0.7, 0);
    for (const auto& more : Drain(transfer))
        changes.push_back(more);
    EXPECT_DOUBLE_EQ(LastValues(changes).at(1), 0.7);
}

// Changes added from the main thread (the one that made the transfer and takes the changes), from other
// threads, and from the consumer's own thread between its takes, one after another: values grow with each
// change, so that an older one handed out after a newer one shows.
struct SidedProducer {
    explicit SidedProducer(ParameterChangeTransfer& into) : transfer(into) {}

    ParameterChangeTransfer& transfer;
    double next = 1;
    std::map<ParamID, ParamValue> last;

    void FromMain(ParamID id, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            Add(id, transfer.addChangeFromAnyThread(id, next, 0));
    }
    void FromOtherThread(ParamID id, int count = 1)
    {
        std::thread([&] { FromMain(id, count); }).join();
    }
    void FromConsumer(ParamID id, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            Add(id, transfer.addChangeFromConsumer(id, next, 0));
    }
    void Add(ParamID id, bool added)
    {
        EXPECT_TRUE(added);
        last[id] = next++;
    }
};

TEST(ParameterChangeTransfer, ChangesFromSeveralThreadsComeInTheOrderTheyWereMade)
{
    ParameterChangeTransfer transfer(4);
    SidedProducer producer(transfer);
    producer.FromMain(0);
    producer.FromOtherThread(1);
    producer.FromConsumer(3);
    producer.FromMain(2);
    producer.FromOtherThread(3);
    producer.FromConsumer(1);
    producer.FromOtherThread(0);
    producer.FromMain(1);
    std::vector<ParamID> ids;
    std::vector<ParamValue> values;
    for (const Change& change : Drain(transfer)) {
        ids.push_back(change.id);
        values.push_back(change.value);
    }
    EXPECT_EQ(ids, (std::vector<ParamID>{0, 1, 3, 2, 3, 1, 0, 1}));
    EXPECT_EQ(values, (std::vector<ParamValue>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// Every side's queue full: each parameter ends at the value added last, whichever side added it, and never
// goes back to an older value on the way.
TEST(ParameterChangeTransfer, FullQueuesOfEverySideKeepTheLatestValueOfEachParameter)
{
    ParameterChangeTransfer transfer(3);
    const int room = transfer.getRoom();
    SidedProducer producer(transfer);
    producer.FromOtherThread(0, room + 10); // the other side full: parameter 0 kept there
    producer.FromMain(0);                   // newer, queued on the main side
    producer.FromMain(1, room + 10);        // the main side full: parameter 1 kept there
    producer.FromOtherThread(1);            // newer, kept on the other side
    producer.FromConsumer(1);               // newer, queued on the consumer's side
    producer.FromConsumer(2, room + 10);    // the consumer's side full: parameter 2 kept there
    producer.FromOtherThread(2);
    producer.FromMain(2); // newer, kept on the main side
    producer.FromConsumer(0); // newer, kept on the consumer's side
    const std::vector<Change> changes = Drain(transfer);
    EXPECT_EQ(LastValues(changes), producer.last);
    std::map<ParamID, ParamValue> previous;
    for (const Change& change : changes) {
        EXPECT_GT(change.value, previous[change.id]) << "parameter " << change.id << " went back";
        previous[change.id] = change.value;
    }
}

std::vector<ParamValue> ValuesOf(ParamID id, const std::vector<Change>& changes)
{
    std::vector<ParamValue> values;
    for (const Change& change : changes)
        if (change.id == id)
            values.push_back(change.value);
    return values;
}

// A kept value whose write is under way (value written, the number after it not yet) while the consumer
// takes: it goes out only once whole, and once.
TEST(ParameterChangeTransfer, AKeptValueGoesOutWholeAndOnceWhileItIsBeingWritten)
{
    ParameterChangeTransfer transfer(2);
    const int room = transfer.getRoom();
    HeldProducer hold;
    std::thread producer([&] {
        for (int i = 0; i < room; ++i)
            transfer.addChange(1, 0.5, 0); // the queue full
        transfer.addChange(0, 0.25, 0);    // kept
        hold.Arm(HeldProducer::At::KeptUnconfirmed, 0);
        transfer.addChange(0, 0.75, 0); // kept over it, held before the number after it
    });
    hold.WaitUntilHeld();
    std::vector<Change> changes = Drain(transfer);
    hold.Release();
    producer.join();
    for (const Change& change : Drain(transfer))
        changes.push_back(change);
    EXPECT_EQ(ValuesOf(0, changes), std::vector<ParamValue>{0.75})
        << "the newer value under the older number, then again under its own";
}

// Another thread's change holds its number (and the other threads' lock) but is not stored yet, while the
// main thread or the consumer's own thread adds a newer change of the same parameter: the newer one never
// waits, the two go out in number order when both are stored before a take, and the held, older one never
// goes out after the newer one.
struct HeldChangeCase {
    const char* name;
    bool fromConsumer;    // the newer change comes from the consumer's thread, else from the main thread
    bool takeWhileHeld;   // the consumer takes before the held change is stored
};

class ParameterChangeTransferHeld : public testing::TestWithParam<HeldChangeCase> {};

TEST_P(ParameterChangeTransferHeld, AChangeHeldBeforeItsStoreKeepsItsPlaceInNumberOrder)
{
    const HeldChangeCase& c = GetParam();
    ParameterChangeTransfer transfer(2); // this thread is the main one and the consumer
    HeldProducer hold;
    hold.Arm(HeldProducer::At::Numbered, 0);
    std::thread other([&] { transfer.addChangeFromAnyThread(0, 0.25, 0); });
    hold.WaitUntilHeld();
    if (c.fromConsumer)
        transfer.addChangeFromConsumer(0, 0.75, 0);
    else
        transfer.addChangeFromAnyThread(0, 0.75, 0);
    EXPECT_FALSE(hold.Waited(std::this_thread::get_id())) << "waited for the other thread";
    std::vector<Change> changes;
    if (c.takeWhileHeld)
        changes = Drain(transfer);
    hold.Release();
    other.join();
    for (const Change& change : Drain(transfer))
        changes.push_back(change);
    const std::vector<ParamValue> expected =
        c.takeWhileHeld ? std::vector<ParamValue>{0.75} : std::vector<ParamValue>{0.25, 0.75};
    EXPECT_EQ(ValuesOf(0, changes), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, ParameterChangeTransferHeld,
    testing::Values(HeldChangeCase{"MainThreadTakesAfter", false, false},
                    HeldChangeCase{"MainThreadTakesWhileHeld", false, true},
                    HeldChangeCase{"ConsumersThreadTakesAfter", true, false},
                    HeldChangeCase{"ConsumersThreadTakesWhileHeld", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParameterChangeTransfer, MovesChangesIntoAndOutOfParameterChanges)
{
    ParameterChangeTransfer transfer(4);
    transfer.addChange(1, 0.25, 0);
    transfer.addChange(1, 0.5, 0);
    transfer.addChange(3, 0.75, 0);
    ParameterChanges changes(4);
    transfer.transferChangesTo(changes);
    ASSERT_EQ(changes.getParameterCount(), 2);
    int32 offset = -1;
    ParamValue value = 0;
    IParamValueQueue* first = changes.getParameterData(0);
    ASSERT_EQ(first->getPointCount(), 1) << "one offset, the last value";
    first->getPoint(0, offset, value);
    EXPECT_DOUBLE_EQ(value, 0.5);

    ParameterChangeTransfer back(4);
    back.transferChangesFrom(changes);
    const auto last = LastValues(Drain(back));
    EXPECT_DOUBLE_EQ(last.at(1), 0.5);
    EXPECT_DOUBLE_EQ(last.at(3), 0.75);
}

} // namespace

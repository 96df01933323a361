// Changes handed between threads: arrival order, a minimum room, and the latest value of each parameter
// kept when the queue is full.
#include "hosting/parameterchanges.h"
#include "hosting/parameterchangetransfer.h"

#include <gtest/gtest.h>

#include <map>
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

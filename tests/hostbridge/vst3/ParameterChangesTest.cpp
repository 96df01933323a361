// The block's parameter changes: sorted points from a pool made beforehand, and a fixed set of queues.
#include "hosting/parameterchanges.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Reads a queue's points by index, expecting each getPoint to succeed, so tests can check the
// offsets and values in stored order.
std::vector<std::pair<int32, ParamValue>> PointsOf(IParamValueQueue& queue)
{
    std::vector<std::pair<int32, ParamValue>> points;
    for (int32 i = 0; i < queue.getPointCount(); ++i) {
        int32 offset = 0;
        ParamValue value = 0;
        EXPECT_EQ(queue.getPoint(i, offset, value), kResultTrue);
        points.emplace_back(offset, value);
    }
    return points;
}

TEST(ParameterChanges, PointsStaySortedAndOneOffsetKeepsTheLastValue)
{
    ParameterChanges changes(4);
    int32 index = -1;
    IParamValueQueue* queue = changes.addParameterData(7, index);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(index, 0);
    // Offsets 40, 10, 30, 10, 20 become four points sorted as 10, 20, 30, 40. The second point at
    // 10 replaces 0.1 with 0.15.
    for (auto [offset, value] : {std::pair{40, 0.4}, {10, 0.1}, {30, 0.3}, {10, 0.15}, {20, 0.2}})
        queue->addPoint(offset, value, index);
    const auto points = PointsOf(*queue);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0].first, 10);
    EXPECT_DOUBLE_EQ(points[0].second, 0.15);
    EXPECT_EQ(points[1].first, 20);
    EXPECT_EQ(points[3].first, 40);
    // Asking again for id 7 returns the existing queue and index 0 rather than a new one.
    EXPECT_EQ(changes.addParameterData(7, index), queue) << "one queue per parameter";
    EXPECT_EQ(index, 0);
}

TEST(ParameterChanges, PointsSpanChunksAndThePoolRunsOutWithoutGrowing)
{
    ParameterChanges changes(0);
    int32 index = 0;
    IParamValueQueue* first = changes.addParameterData(1, index);
    IParamValueQueue* second = changes.addParameterData(2, index);
    int32 added = 0;
    // With zero parameters the pool still has kMinimumPoints. Even counts go to the first queue
    // and odd counts to the second, so the first's offsets read 0, 2, 4. The loop tries one point
    // past the room and stops at the first refusal.
    while (added < ParameterChanges::kMinimumPoints + 1) {
        IParamValueQueue* queue = added % 2 == 0 ? first : second;
        if (queue->addPoint(added, added, index) != kResultTrue)
            break;
        ++added;
    }
    EXPECT_EQ(added, ParameterChanges::kMinimumPoints) << "the pool's room, then refusals";
    const auto points = PointsOf(*first);
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(points[i].first, static_cast<int32>(2 * i));

    // Clearing hands every point back to the pool, so one new queue can take all kMinimumPoints
    // again.
    changes.clearQueue();
    EXPECT_EQ(changes.getParameterCount(), 0);
    first = changes.addParameterData(3, index);
    for (int32 i = 0; i < ParameterChanges::kMinimumPoints; ++i)
        ASSERT_EQ(first->addPoint(i, 0.5, index), kResultTrue) << "every chunk came back at " << i;
}

TEST(ParameterChanges, QueuesRunOutWithNullAndMinusOne)
{
    ParameterChanges changes(0);
    int32 index = 0;
    // Each distinct id takes a new queue until capacity. The next distinct id gets null and index
    // -1, and an index past the end also gives null.
    for (int32 id = 0; id < changes.getQueueCapacity(); ++id)
        ASSERT_NE(changes.addParameterData(static_cast<ParamID>(id), index), nullptr);
    EXPECT_EQ(changes.getQueueCapacity(), ParameterChanges::kMinimumQueues);
    EXPECT_EQ(changes.addParameterData(100000, index), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(changes.getParameterData(changes.getQueueCapacity()), nullptr);
}

} // namespace

// Two instances rendering on two render threads while the main thread loads chunks and changes
// parameters: under ThreadSanitizer this shows the hand-over between the threads is sound.
#include "ScriptedFakeHost.h"
#include "TestRenderContext.h"

#include "HostBridge_Defines.h"
#include "HostBridge_RenderCallback.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace HostBridgeTesting;

constexpr int32_t kFrames = 32;

// One instance's render context, rendered by one thread until told to stop.
struct RenderingInstance : TestRenderContext {
    explicit RenderingInstance(HostBridge_Parameters& parameters) : TestRenderContext(&parameters, kFrames, 0.0f, 0.0f) {}
    void RenderUntil(const std::atomic<bool>& stop)
    {
        // The callback takes a begin/end range of context pointers; a range of one renders only
        // this instance per call.
        void* contexts[] = {&context};
        while (!stop.load()) {
            HostBridge_RenderCallback(contexts, contexts + 1);
            ++blocks;
        }
    }

    // Atomic because the main thread reads it in its loop condition while the render thread
    // counts.
    std::atomic<int> blocks{0};
};

TEST(HostBridgeThreads, TwoInstancesRenderWhileChunksLoadAndParametersChange)
{
    HostCounts firstCounts, secondCounts;
    TestParameters first(firstCounts), second(secondCounts);
    ASSERT_EQ(first.Initialize(nullptr), AAX_SUCCESS);
    ASSERT_EQ(second.Initialize(nullptr), AAX_SUCCESS);
    RenderingInstance a(first), b(second);
    std::atomic<bool> stop{false};
    std::thread renderA([&] { a.RenderUntil(stop); });
    std::thread renderB([&] { b.RenderUntil(stop); });

    // A chunk header followed by 64 zero data bytes; fSize gives SetChunk that data length.
    std::vector<unsigned char> record(kAAX_ChunkHeaderSize + 64, 0);
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
    chunk->fSize = 64;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int loads = 0;
    // Runs until 200 loads are made and each thread has rendered 200 blocks, so loads overlap
    // rendering; the deadline ends it if a thread stalls, and the checks below then fail.
    while ((loads < 200 || a.blocks.load() < 200 || b.blocks.load() < 200) && std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(first.SetChunk(BuildInfo::cWrapper_ProductID, chunk), AAX_SUCCESS);
        EXPECT_EQ(second.SetChunk(BuildInfo::cWrapper_ProductID, chunk), AAX_SUCCESS);
        // Cycles the normalized value through 0.0, 0.1 … 0.9, e.g. load 13 sets 0.3; only the
        // first instance is changed.
        first.UpdateParameterNormalizedValue("0", (loads % 10) / 10.0, AAX_eUpdateSource_Parameter);
        ++loads;
    }
    stop = true;
    // Both threads are joined before the counts are checked, so each count is final.
    renderA.join();
    renderB.join();
    EXPECT_GE(a.blocks.load(), 200);
    EXPECT_GE(b.blocks.load(), 200);
    EXPECT_FALSE(first.IsLoadingChunk());
}

} // namespace

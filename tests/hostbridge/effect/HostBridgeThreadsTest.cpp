// Two instances rendering on two render threads while the main thread loads chunks and changes
// parameters: under ThreadSanitizer this shows the hand-over between the threads is sound.
#include "ScriptedFakeHost.h"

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

// One instance's render context with its own buffers, rendered by one thread.
struct RenderingInstance {
    explicit RenderingInstance(HostBridge_Parameters& parameters)
    {
        for (size_t c = 0; c < outputs.size(); ++c) {
            outputs[c].assign(kFrames, 0.0f);
            outputPointers[c] = outputs[c].data();
        }
        for (size_t c = 0; c < inputs.size(); ++c) {
            inputs[c].assign(kFrames, 0.0f);
            inputPointers[c] = inputs[c].data();
        }
        privateData.mParameters = &parameters;
        context = {&bypass, &sampleRate, nullptr, nullptr, nullptr, inputPointers.data(), outputPointers.data(),
                   &frames, &privateData};
    }
    void RenderUntil(const std::atomic<bool>& stop)
    {
        void* contexts[] = {&context};
        while (!stop.load()) {
            HostBridge_RenderCallback(contexts, contexts + 1);
            ++blocks;
        }
    }

    int32_t bypass = 0;
    float sampleRate = 48000.0f;
    int32_t frames = kFrames;
    HostBridge_PrivateData privateData{};
    std::array<std::vector<float>, kHostBridge_InputChannels> inputs;
    std::array<std::vector<float>, kHostBridge_OutputChannels> outputs;
    std::array<float*, kHostBridge_InputChannels> inputPointers{};
    std::array<float*, kHostBridge_OutputChannels> outputPointers{};
    HostBridge_AlgContext context{};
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

    std::vector<unsigned char> record(kAAX_ChunkHeaderSize + 64, 0);
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
    chunk->fSize = 64;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int loads = 0;
    while ((loads < 200 || a.blocks.load() < 200 || b.blocks.load() < 200) && std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(first.SetChunk(BuildInfo::cWrapper_ProductID, chunk), AAX_SUCCESS);
        EXPECT_EQ(second.SetChunk(BuildInfo::cWrapper_ProductID, chunk), AAX_SUCCESS);
        first.UpdateParameterNormalizedValue("0", (loads % 10) / 10.0, AAX_eUpdateSource_Parameter);
        ++loads;
    }
    stop = true;
    renderA.join();
    renderB.join();
    EXPECT_GE(a.blocks.load(), 200);
    EXPECT_GE(b.blocks.load(), 200);
    EXPECT_FALSE(first.IsLoadingChunk());
}

} // namespace

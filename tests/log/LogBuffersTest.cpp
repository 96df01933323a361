#include "CLogBuffers.h"
#include "platform/ThreadId.h"
#include "support/CapturedOutput.h"
#include "support/LogTestSupport.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using Vantrel::Testing::CapturedOutput;
using Vantrel::Testing::WaitUntil;

namespace {

void WriteLine(CLogBuffers& buffers, const std::string& line)
{
    buffers.Write(line.data(), static_cast<int32_t>(line.size()));
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(LogBuffers, StopWritesOutEveryStoredLineAndNextWriteStartsAgain)
{
    CapturedOutput output;
    {
        CLogBuffers buffers;
        WriteLine(buffers, "first\n");
        buffers.StopThread();
        EXPECT_NE(output.Text().find("first\n"), std::string::npos);
        EXPECT_EQ(Count(output.Text(), "LOG - START THREAD "), 1u);

        const std::string beforeIdleStop = output.Text();
        buffers.StopThread();
        EXPECT_EQ(output.Text(), beforeIdleStop) << "a stop with no task running prints nothing";

        WriteLine(buffers, "second\n");
        buffers.StopThread();
    }
    const std::string text = output.Text();
    EXPECT_EQ(Count(text, "LOG - START THREAD "), 2u);
    EXPECT_EQ(Count(text, "LOG FLUSH DONE "), 2u);
    EXPECT_LT(text.find("first\n"), text.find("second\n"));
}

TEST(LogBuffers, TwentyThreadsGetRingsAndTheTwentyFirstWritesDirectly)
{
    CapturedOutput output;
    {
        CLogBuffers buffers;
        // The owners live until the extra thread is done: the ring of an ended one would serve it.
        std::latch allClaimed(CLogBuffers::kSlotCount + 1);
        std::latch extraDone(1);
        std::vector<std::thread> owners;
        for (int i = 0; i < CLogBuffers::kSlotCount; ++i)
            owners.emplace_back([&, i] {
                WriteLine(buffers, "ring " + std::to_string(i) + "\n");
                allClaimed.count_down();
                extraDone.wait();
            });
        allClaimed.arrive_and_wait();
        std::thread extra([&] {
            WriteLine(buffers, "extra one\n");
            WriteLine(buffers, "extra two\n");
        });
        extra.join();
        extraDone.count_down();
        for (auto& owner : owners)
            owner.join();
        buffers.StopThread();
    }
    const std::string text = output.Text();
    for (int i = 0; i < CLogBuffers::kSlotCount; ++i)
        EXPECT_EQ(Count(text, "ring " + std::to_string(i) + "\n"), 1u) << i;
    const std::string warning = "WARNING : TOO MANY THREADS ARE WORKING TOGETHER- LOG CAN BE CORRUPTED.\n";
    EXPECT_NE(text.find(warning + "extra one\n\n" + warning + "extra two\n\n"), std::string::npos) << text;
}

// Threads that log once and end, three times as many as there are rings: each ended thread's ring is
// written out and then serves a later thread, so no line has to bypass the rings.
TEST(LogBuffers, RingOfAnEndedThreadIsWrittenOutAndServesTheNextThread)
{
    CapturedOutput output;
    constexpr int kRounds = 3;
    {
        CLogBuffers buffers;
        for (int round = 0; round < kRounds; ++round) {
            std::vector<uint32_t> ids(CLogBuffers::kSlotCount);
            std::vector<std::thread> threads;
            for (int i = 0; i < CLogBuffers::kSlotCount; ++i)
                threads.emplace_back([&, i] {
                    ids[i] = Vantrel::Platform::CurrentThreadId();
                    WriteLine(buffers, "round " + std::to_string(round) + " thread " + std::to_string(i) + "\n");
                });
            for (auto& thread : threads)
                thread.join();
            // A joined thread may still be ending in the system for a moment.
            ASSERT_TRUE(WaitUntil([&] {
                return std::none_of(ids.begin(), ids.end(), Vantrel::Platform::ThreadExists);
            }));
            buffers.StopThread();  // its last pass sees the ended threads
        }
    }
    const std::string text = output.Text();
    EXPECT_EQ(text.find("TOO MANY THREADS"), std::string::npos) << text;
    for (int round = 0; round < kRounds; ++round)
        for (int i = 0; i < CLogBuffers::kSlotCount; ++i)
            EXPECT_EQ(Count(text, "round " + std::to_string(round) + " thread " + std::to_string(i) + "\n"), 1u);
}

// With a period far too long to matter, a ring that passes half full still gets written out.
TEST(LogBuffers, RingPastHalfFullWakesTheFlushTask)
{
    CapturedOutput output;
    CLogBuffers buffers(std::chrono::hours(1));
    const std::string filler(91, 'h');
    constexpr int kBelowHalf = 49;  // 100 bytes each
    const auto line = [&](int i) { return filler + " line " + std::to_string(i + 10) + "\n"; };
    for (int i = 0; i < kBelowHalf; ++i)
        WriteLine(buffers, line(i));
    WriteLine(buffers, line(kBelowHalf));  // the ring holds 5000 bytes now
    EXPECT_TRUE(WaitUntil([&] { return output.Text().find(line(kBelowHalf)) != std::string::npos; }));
    const std::string text = output.Text();
    for (int i = 0; i <= kBelowHalf; ++i)
        EXPECT_EQ(Count(text, line(i)), 1u) << i;
    buffers.StopThread();
}

TEST(LogBuffers, ZeroByteInALineDoesNotHideTheLinesAfterIt)
{
    CapturedOutput output;
    {
        CLogBuffers buffers;
        const std::string withZero("a\0b\n", 4);
        WriteLine(buffers, withZero);
        WriteLine(buffers, "after\n");
        buffers.StopThread();
    }
    EXPECT_NE(output.Text().find(std::string("a\0b\nafter\n", 10)), std::string::npos);
}

// Lines far beyond one ring between two passes: those that do not fit come out with the warning,
// the others through the ring, each exactly once and whole.
TEST(LogBuffers, OverrunLineComesOutOnceWithTheWarningAndCutsNoOtherLine)
{
    CapturedOutput output;
    constexpr int kLines = 50;
    const std::string body(9000, 'f');
    {
        CLogBuffers buffers;
        for (int i = 0; i < kLines; ++i)
            WriteLine(buffers, body + "line " + std::to_string(i) + "\n");
        buffers.StopThread();
    }
    // Line by line: searching the whole text for 9,000-byte patterns is far too slow.
    const std::string warning = " [WRITE] Writing too fast, no time to read ! Msg: ";
    std::map<std::string, int> seen;
    size_t warned = 0;
    std::istringstream lines(output.Text());
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(warning)) {
            line.erase(0, warning.size());
            ++warned;
        }
        ++seen[line];
    }
    EXPECT_GT(warned, 0u);
    for (int i = 0; i < kLines; ++i)
        EXPECT_EQ(seen[body + "line " + std::to_string(i)], 1) << i;
}

// The length is bounded where it enters: a negative one stores nothing, a longer one than a ring
// keeps a ring's worth less one byte, and the rings of other threads are left as they were.
TEST(LogBuffers, LengthIsBoundedToOneRing)
{
    struct Case {
        int32_t length;
        size_t stored;
    };
    for (const Case c : {Case{-5, 0}, Case{0, 0}, Case{9999, 9999}, Case{10000, 9999}, Case{300000, 9999}}) {
        CapturedOutput output;
        {
            CLogBuffers buffers;
            std::thread([&] { WriteLine(buffers, "neighbour before\n"); }).join();
            const std::string text(static_cast<size_t>(std::max(c.length, 1)), '~');
            buffers.Write(text.data(), c.length);
            std::thread([&] { WriteLine(buffers, "neighbour after\n"); }).join();
            buffers.StopThread();
        }
        const std::string printed = output.Text();
        EXPECT_EQ(Count(printed, "~"), c.stored) << c.length;
        EXPECT_EQ(Count(printed, "neighbour before\n"), 1u) << c.length;
        EXPECT_EQ(Count(printed, "neighbour after\n"), 1u) << c.length;
    }
}

// A stream buffer that blocks inside a write until released, to hold the flush task mid-pass.
class GateBuffer : public std::streambuf {
public:
    void Open()
    {
        std::lock_guard lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }

    bool WaitUntilEntered()
    {
        std::unique_lock lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(10), [this] { return mEntered; });
    }

protected:
    std::streamsize xsputn(const char*, std::streamsize count) override
    {
        std::unique_lock lock(mMutex);
        mEntered = true;
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return mOpen; });
        return count;
    }
    int overflow(int c) override { return c; }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mEntered = false;
    bool mOpen = false;
};

// Sends standard output into `gate`, runs `hold` on a thread of its own until it is stuck writing there,
// then `call`: answers whether `call` returned within 10 s while `hold` was stuck. The gate must be
// made before the flush task that writes into it, and that task must be between passes.
bool ReturnsWhileOutputIsHeld(GateBuffer& gate, const std::function<void()>& hold, const std::function<void()>& call)
{
    std::streambuf* saved = std::cout.rdbuf(&gate);
    std::thread holder(hold);
    bool returned = false;
    if (gate.WaitUntilEntered()) {
        auto caller = std::async(std::launch::async, call);
        returned = caller.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        gate.Open();
        caller.wait();
    }
    gate.Open();
    holder.join();
    std::cout.rdbuf(saved);
    return returned;
}

bool WrittenOut(const CapturedOutput& output, const std::string& line)
{
    return WaitUntil([&] { return output.Text().find(line) != std::string::npos; });
}

TEST(LogBuffers, WriterIsNotHeldUpWhileTheTaskIsBeingStopped)
{
    CapturedOutput output;
    GateBuffer gate;
    CLogBuffers buffers;
    WriteLine(buffers, "warm-up\n");  // starts the task
    ASSERT_TRUE(WrittenOut(output, "warm-up\n"));
    EXPECT_TRUE(ReturnsWhileOutputIsHeld(
        gate,
        [&] {
            WriteLine(buffers, "held\n");
            buffers.StopThread();  // the task is stuck writing while the stop waits for it
        },
        [&] { WriteLine(buffers, "during stop\n"); }));
}

// A dropped call needs no engine: a render thread's call returns while an engine is being destroyed,
// here held up in its last write.
TEST(LogCall, DroppedCallDoesNotWaitForAnEngineBeingDestroyed)
{
    CapturedOutput output;
    GateBuffer gate;
    Vantrel::Testing::TempFolder folder;
    Vantrel::Testing::FreshEngine(folder, "shown info\n");
    CLog::Info("shown", "before the destruction");
    ASSERT_TRUE(WrittenOut(output, "before the destruction\n"));
    EXPECT_TRUE(ReturnsWhileOutputIsHeld(gate, [] { CSingleton<CLog>::DestroyInstance(); },
                                         [] { CLog::Debug("shown", "dropped ", 42); }));
    Vantrel::Testing::EndEngine();
}

} // namespace

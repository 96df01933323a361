// What one log call costs the calling thread: no allocation and no lock, whether the line is dropped
// by the filter or written. The render thread of a plug-in logs, so neither may ever happen there.
#include "support/CallCounting.h"
#include "support/LogTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using namespace Vantrel::Testing;

TEST(LogCost, OneCallNeitherAllocatesNorLocks)
{
    CapturedOutput output;
    TempFolder folder;
    FreshEngine(folder, "written info\n");
    CLog::Info("written", "warm-up: claims this thread's ring");
    const std::string text = "text";

    {
        Counting counting;
        CLog::Info("dropped", "value ", text, ' ', 42, ' ', 3.5);
        EXPECT_EQ(counting.Allocations(), 0);
        EXPECT_EQ(counting.Locks(), 0);
    }
    {
        Counting counting;
        CLog::Info("written", "value ", text, ' ', 42, ' ', 3.5);
        EXPECT_EQ(counting.Allocations(), 0);
        EXPECT_EQ(counting.Locks(), 0);
    }
    EndEngine();
    EXPECT_NE(output.Text().find("| written         | info   | value text 42 3.5\n"), std::string::npos);
}

TEST(LogCost, CountersSeeAllocationsAndLocks)
{
    Counting counting;
    std::mutex mutex;
    mutex.lock();
    mutex.unlock();
    void* volatile memory = ::operator new(16);
    ::operator delete(memory);
    EXPECT_GE(counting.Allocations(), 1);
    EXPECT_GE(counting.Locks(), 1);
}

} // namespace

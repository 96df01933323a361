#include "ActiveDownloader.h"
#include "support/LogTestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

using namespace Vantrel::Testing;
using namespace Vantrel::UpdateManager;

namespace {

// Records the jobs that ran, and whether two ever ran at the same time.
struct JobLog {
    std::mutex mutex;
    std::string order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};

    ActiveDownloader::Job Job(char name)
    {
        return [this, name] {
            if (running.fetch_add(1) != 0)
                overlapped = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            {
                std::lock_guard lock(mutex);
                order += name;
            }
            running.fetch_sub(1);
        };
    }
};

TEST(ActiveDownloader, RunsJobsOneAtATimeInTheOrderSent)
{
    JobLog log;
    {
        auto worker = ActiveDownloader::Create("soft-ABC");
        worker->Send(log.Job('A'));
        worker->Send(ActiveDownloader::Job()); // skipped
        worker->Send(log.Job('B'));
        worker->Send(log.Job('C'));
    }
    EXPECT_EQ(log.order, "ABC");
    EXPECT_FALSE(log.overlapped);
}

TEST(ActiveDownloader, DestroyWaitsForTheRunningJobAndEveryQueuedOne)
{
    JobLog log;
    std::atomic<bool> started{false};
    {
        auto worker = ActiveDownloader::Create("soft-ABC");
        worker->Send([&started] {
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        });
        worker->Send(log.Job('A'));
        worker->Send(log.Job('B'));
        while (!started)
            std::this_thread::yield();
    }
    EXPECT_EQ(log.order, "AB");
}

TEST(ActiveDownloader, LogsItsStartAndExitWithItsName)
{
    CapturedOutput output;
    TempFolder folder;
    FreshEngine(folder, "download debug\n");
    ActiveDownloader::Create("soft-ABC").reset();
    EndEngine();
    const std::string text = output.Text();
    EXPECT_EQ(CountOf(text, "| download        | debug  | ActiveDownloader Start Thread" "soft-ABC\n"), 1u) << text;
    EXPECT_EQ(CountOf(text, "| download        | debug  | ActiveDownloader Exit Thread" "soft-ABC\n"), 1u) << text;
}

TEST(ActiveDownloader, JobThatThrowsIsLoggedAndTheWorkerGoesOn)
{
    CapturedOutput output;
    TempFolder folder;
    FreshEngine(folder, "download error\n");
    JobLog log;
    {
        auto worker = ActiveDownloader::Create("soft-ABC");
        worker->Send([] { throw std::runtime_error("disk on fire"); });
        worker->Send([] { throw 42; });
        worker->Send(log.Job('A'));
    }
    EndEngine();
    EXPECT_EQ(log.order, "A");
    const std::string text = output.Text();
    EXPECT_EQ(CountOf(text, "| download        | error  | ActiveDownloader soft-ABC : a job failed: disk on fire\n"), 1u)
        << text;
    EXPECT_EQ(CountOf(text, "| error  | ActiveDownloader soft-ABC : a job failed with an unknown exception\n"), 1u)
        << text;
}

TEST(ActiveDownloader, WorkerWhoseThreadCannotStartFailsOnlyItsCreation)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A default stack no system can map: every new thread fails to start.
            pthread_attr_t huge;
            pthread_attr_init(&huge);
            pthread_attr_setstacksize(&huge, size_t{1} << 46);
            pthread_setattr_default_np(&huge);
            try {
                ActiveDownloader::Create("no thread");
            } catch (const std::system_error&) {
                std::_Exit(0);
            }
            std::_Exit(1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

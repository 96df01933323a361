#include "ActiveDownloader.h"

#include "CLog.h"

#include <exception>

namespace Vantrel::UpdateManager {

namespace {
constexpr const char* kCategory = "download";
}

std::unique_ptr<ActiveDownloader> ActiveDownloader::Create(const std::string& name)
{
    std::unique_ptr<ActiveDownloader> worker(new ActiveDownloader(name));
    worker->mThread = std::thread(&ActiveDownloader::Run, worker.get());
    return worker;
}

ActiveDownloader::ActiveDownloader(const std::string& name) : mName(name) {}

ActiveDownloader::~ActiveDownloader()
{
    // A worker whose thread could not be started (Create threw) has nothing to stop.
    if (!mThread.joinable())
        return;
    // Queued behind every job already sent, so those run first.
    Send([this] { mStopped = true; });
    mThread.join();
}

void ActiveDownloader::Send(Job job)
{
    mJobs.Push(std::move(job));
}

void ActiveDownloader::Run()
{
    CLog::Debug(kCategory, "ActiveDownloader Start Thread", mName);
    while (!mStopped) {
        Job job;
        mJobs.WaitPop(job);
        if (job)
            RunJob(job);
    }
    CLog::Debug(kCategory, "ActiveDownloader Exit Thread", mName);
}

// A job that throws must not take the worker, and every job queued behind it, down with it.
void ActiveDownloader::RunJob(const Job& job) const
{
    try {
        job();
    } catch (const std::exception& error) {
        CLog::Error(kCategory, "ActiveDownloader ", mName, " : a job failed: ", error.what());
    } catch (...) {
        CLog::Error(kCategory, "ActiveDownloader ", mName, " : a job failed with an unknown exception");
    }
}

} // namespace Vantrel::UpdateManager

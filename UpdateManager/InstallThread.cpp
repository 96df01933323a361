/*
 * Runs queued installers on one worker thread and hands each record back through a second queue.
 * Records enter the pending queue through Enqueue and are run by the worker with RunGuarded, so a
 * throwing run ends that record in the error state rather than the thread. Each run record is then
 * pushed to the finished queue, which the caller drains with HasFinished and PopFinished. Stopping
 * is cooperative: the destructor sets the flag, and the worker notices within one sleep step.
 */
#include "InstallThread.h"

#include "CLog.h"
#include "Installer.h"

#include <chrono>

namespace Vantrel::UpdateManager {

namespace {
constexpr const char* kCategory = "install";
constexpr auto kPollPeriod = std::chrono::milliseconds(500);
constexpr auto kStopCheck = std::chrono::milliseconds(50);
} // namespace

void RunGuarded(Installer& record, const std::function<void()>& run)
{
    try {
        run();
        return;
    } catch (const std::exception& error) {
        CLog::Error(kCategory, "Installer run for ", record.GetPath(), " failed: ", error.what());
    } catch (...) {
        CLog::Error(kCategory, "Installer run for ", record.GetPath(), " failed with an unknown exception");
    }
    // Only reached when run threw: the normal path returns above, so a record that ran without an
    // exception keeps whatever state it set itself.
    record.SetState(ProductState::Error);
}

InstallThread::InstallThread() : mWorker([this] { Run(); })
{
}

InstallThread::~InstallThread()
{
    // The flag must be set before the join, or the worker's loop would never end and the join
    // would wait forever.
    mStop.store(true);
    if (mWorker.joinable())
        mWorker.join();
}

bool InstallThread::Enqueue(Installer* installer)
{
    InstallThread* thread = GetInstance();
    return installer != nullptr && thread->mPending.push(installer);
}

bool InstallThread::HasFinished()
{
    return mFinished.read_available() > 0;
}

Installer* InstallThread::PopFinished()
{
    Installer* installer = nullptr;
    return mFinished.pop(installer) ? installer : nullptr;
}

void InstallThread::RunPending()
{
    // A finished record is never dropped: while the queue back is full, nothing new runs.
    if (mUnreturned != nullptr) {
        // The held record must go first: if it still finds no room, the pending queue is left
        // untouched, so records come back in the order they ran.
        if (!mFinished.push(mUnreturned))
            return;
        mUnreturned = nullptr;
    }
    Installer* installer = nullptr;
    while (mPending.pop(installer)) {
        if (installer == nullptr)
            continue;
        RunGuarded(*installer, [installer] { installer->Install(); });
        if (!mFinished.push(installer)) {
            mUnreturned = installer;
            return;
        }
    }
}

void InstallThread::Run()
{
    CLog::Info(kCategory, "Start install thread");
    while (!mStop.load()) {
        RunPending();
        // Sleeps in short steps so that a stop does not wait out the whole period.
        for (auto slept = std::chrono::milliseconds(0); slept < kPollPeriod && !mStop.load(); slept += kStopCheck)
            std::this_thread::sleep_for(kStopCheck);
    }
}

} // namespace Vantrel::UpdateManager

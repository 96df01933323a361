#pragma once

#include "CSingleton.h"

#include <boost/lockfree/spsc_queue.hpp>

#include <atomic>
#include <functional>
#include <thread>

namespace Vantrel::UpdateManager {

class Installer;

// Runs `run`, one installer run for `record`: whatever it throws ends the record in "error" with a log
// line, instead of ending the install thread and the process with it.
void RunGuarded(Installer& record, const std::function<void()>& run);

// The one background thread that runs installers, one after the other, and hands each record back when
// its run is over. Records are borrowed: the update manager owns them and outlives this thread.
class InstallThread : public CSingleton<InstallThread> {
public:
    static constexpr size_t kQueueCapacity = 32;

    InstallThread();
    ~InstallThread() override;

    // False when the record was not taken (null, or kQueueCapacity records already waiting).
    static bool Enqueue(Installer* installer);
    bool HasFinished();
    // The oldest finished record, or null.
    Installer* PopFinished();

private:
    void Run();
    void RunPending();

    std::atomic<bool> mStop{false};
    boost::lockfree::spsc_queue<Installer*, boost::lockfree::capacity<kQueueCapacity>> mPending;
    boost::lockfree::spsc_queue<Installer*, boost::lockfree::capacity<kQueueCapacity>> mFinished;
    // A finished record that found the finished queue full; handed back before anything else runs.
    Installer* mUnreturned = nullptr;
    std::thread mWorker;
};

} // namespace Vantrel::UpdateManager

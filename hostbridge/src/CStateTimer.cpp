#include "CStateTimer.h"

#include "CKeptStates.h"
#include "CLog.h"

#include <new>
#include <exception>
#include <utility>

namespace {

// The process's timer is never destroyed, so that an instance that ends after this library's static objects
// still finds it; it lives in static storage and frees what it allocated once idle, so that nothing of it
// is left behind when the library unloads.
alignas(CStateTimer) unsigned char gProcessTimerStorage[sizeof(CStateTimer)];

// Joins the process's thread when this library unloads or the process exits: no code of an unmapped
// library runs afterwards.
struct ProcessTimerStop {
    ~ProcessTimerStop() { CStateTimer::Process().Stop(); }
} gProcessTimerStop;

} // namespace

CStateTimer& CStateTimer::Process()
{
    static CStateTimer* const timer = new (gProcessTimerStorage) CStateTimer;
    return *timer;
}

CStateTimer::CStateTimer(Now now, Passed passed) : mNow(std::move(now)), mPassed(std::move(passed)) {}

CStateTimer::~CStateTimer()
{
    Stop();
}

void CStateTimer::Add(CKeptStates& states)
{
    const std::lock_guard lock(mMutex);
    mStates.push_back(&states);
}

void CStateTimer::Remove(CKeptStates& states)
{
    std::thread ended;
    {
        const std::lock_guard lock(mMutex);
        std::erase(mStates, &states);
        if (mStates.empty()) {
            std::vector<CKeptStates*>().swap(mStates);
            ended = EndThread();
        }
    }
    if (ended.joinable())
        ended.join();
}

void CStateTimer::Schedule(Clock::time_point due)
{
    const std::lock_guard lock(mMutex);
    if (mThread.joinable()) {
        // The thread waits for its next pass: it holds the lock at any other time.
        if (!mNextPass || due < *mNextPass) {
            mNextPass = due;
            mWake.notify_all();
        }
        return;
    }
    if (mStopped)
        return;
    try {
        mThread = std::thread([this, generation = mGeneration] { Run(generation); });
    } catch (const std::exception& error) {
        CLog::Error("fakehost", "No thread to drop the kept states (", error.what(),
                    "): each instance drops its own at its next state call");
    }
}

void CStateTimer::Stop()
{
    std::thread ended;
    {
        const std::lock_guard lock(mMutex);
        mStopped = true;
        ended = EndThread();
    }
    if (ended.joinable())
        ended.join();
}

std::thread CStateTimer::EndThread()
{
    ++mGeneration;
    mNextPass.reset();
    mWake.notify_all();
    return std::move(mThread);
}

void CStateTimer::Run(unsigned generation)
{
    std::unique_lock lock(mMutex);
    while (generation == mGeneration) {
        const Clock::time_point now = mNow();
        std::size_t kept = 0;
        mNextPass.reset();
        for (CKeptStates* states : mStates) {
            const CKeptStates::Remaining left = states->Sweep(now);
            kept += left.count;
            if (left.nextExpiry && (!mNextPass || *left.nextExpiry < *mNextPass))
                mNextPass = left.nextExpiry;
        }
        if (mPassed)
            mPassed(now, kept);
        if (mNextPass)
            mWake.wait_for(lock, *mNextPass - now);
        else
            mWake.wait(lock);
    }
}

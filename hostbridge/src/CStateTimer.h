#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class CKeptStates;

// Drops the kept states whose lifetime is over, for every CKeptStates registered with it, on one thread:
// the process has one (Process()), which runs from the first state kept while any CKeptStates exists and is
// stopped and joined when the last one goes or this library unloads. When the thread cannot start, each
// CKeptStates still drops its own states past their lifetime at its next call.
class CStateTimer {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;
    // Called on the timer's thread after each pass with the time it went by and how many states it left.
    using Passed = std::function<void(Clock::time_point now, std::size_t kept)>;

    static CStateTimer& Process();

    // The process's has the steady clock and no look at its passes; a test's timer may have its own.
    explicit CStateTimer(Now now = Clock::now, Passed passed = {});
    ~CStateTimer();
    CStateTimer(const CStateTimer&) = delete;
    CStateTimer& operator=(const CStateTimer&) = delete;

    Clock::time_point Current() const { return mNow(); }
    void Add(CKeptStates& states);
    // Once it returns, the timer no longer looks at those states; the last one gone stops the thread.
    void Remove(CKeptStates& states);
    // A state is kept until `due`: the thread looks again then (started if it does not run).
    void Schedule(Clock::time_point due);
    // Joins the thread; none starts afterwards.
    void Stop();

private:
    void Run(unsigned generation);
    // Ends the thread's generation; the caller joins what it returns, outside the lock.
    std::thread EndThread();

    const Now mNow;
    const Passed mPassed;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::vector<CKeptStates*> mStates;
    std::optional<Clock::time_point> mNextPass;
    unsigned mGeneration = 0; // a thread runs while its generation is the current one
    bool mStopped = false;
    std::thread mThread;
};

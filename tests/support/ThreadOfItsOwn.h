#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace Vantrel::Testing {

// A thread that lives as long as this object and runs the calls it is given, one at a time, while the
// caller waits: steps that must come from distinct threads in a set order. Its id stays its own, which an
// ended thread's may not (a new thread can take it).
class ThreadOfItsOwn {
public:
    ThreadOfItsOwn() : mThread([this] { Serve(); }) {}
    ~ThreadOfItsOwn()
    {
        Run({}); // an empty call ends the thread
        mThread.join();
    }
    ThreadOfItsOwn(const ThreadOfItsOwn&) = delete;
    ThreadOfItsOwn& operator=(const ThreadOfItsOwn&) = delete;

    void Run(std::function<void()> call)
    {
        std::unique_lock lock(mMutex);
        mCall = std::move(call);
        mPending = true;
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return !mPending; });
    }

private:
    void Serve()
    {
        std::unique_lock lock(mMutex);
        for (;;) {
            mChanged.wait(lock, [this] { return mPending; });
            const std::function<void()> call = std::move(mCall);
            if (call) {
                lock.unlock();
                call();
                lock.lock();
            }
            mPending = false;
            mChanged.notify_all();
            if (!call)
                return;
        }
    }

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::function<void()> mCall;
    bool mPending = false;
    std::thread mThread; // last: it starts once the rest exists
};

} // namespace Vantrel::Testing

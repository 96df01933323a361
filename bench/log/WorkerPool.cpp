/*
 * Workers wait on one condition variable for mRound to change. Run hands over the work and blocks
 * until mBusy reaches zero, and the destructor sets mEnd, then joins.
 */
#include "WorkerPool.h"

WorkerPool::WorkerPool(int size)
{
    for (int i = 0; i < size; ++i)
        mThreads.emplace_back([this, i] { Serve(i); });
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(mMutex);
        mEnd = true;
    }
    mChanged.notify_all();
    for (auto& thread : mThreads)
        thread.join();
}

void WorkerPool::Run(int count, const std::function<void(int)>& work)
{
    std::unique_lock lock(mMutex);
    mWork = &work;
    mCount = count;
    mBusy = count;
    // The new round wakes every worker once. Workers at or beyond count skip it and leave mBusy
    // unchanged.
    ++mRound;
    mChanged.notify_all();
    mChanged.wait(lock, [this] { return mBusy == 0; });
}

void WorkerPool::Serve(int index)
{
    int seen = 0;
    std::unique_lock lock(mMutex);
    for (;;) {
        mChanged.wait(lock, [&] { return mEnd || mRound != seen; });
        if (mEnd)
            return;
        seen = mRound;
        if (index >= mCount)
            continue;
        // Unlocked so that the workers run the work at the same time.
        lock.unlock();
        (*mWork)(index);
        lock.lock();
        if (--mBusy == 0)
            mChanged.notify_all();
    }
}

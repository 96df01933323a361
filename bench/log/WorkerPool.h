#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Threads that live for the whole run, so that every repetition logs from the same threads: fresh
// threads per repetition would each claim a ring of their own.
class WorkerPool {
public:
    explicit WorkerPool(int size);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs work(i) on workers 0 to count - 1 at once and returns when all have finished.
    void Run(int count, const std::function<void(int)>& work);

private:
    void Serve(int index);

    std::mutex mMutex;
    std::condition_variable mChanged;
    const std::function<void(int)>* mWork = nullptr;
    int mCount = 0;
    int mRound = 0;
    int mBusy = 0;
    bool mEnd = false;
    std::vector<std::thread> mThreads;
};

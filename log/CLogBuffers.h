#pragma once

#include "LogOutput.h"
#include "LogRing.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>

// Takes finished log lines from any number of threads without a lock: each writing thread owns one
// of the rings, and a background flush task writes all rings out to the engine's output every 200 ms.
class CLogBuffers {
public:
    static constexpr int kSlotCount = 20;
    static constexpr int32_t kFlushAreaSize = kRingSize;

    CLogBuffers();
    virtual ~CLogBuffers();
    CLogBuffers(const CLogBuffers&) = delete;
    CLogBuffers& operator=(const CLogBuffers&) = delete;

    // Stores one line in the calling thread's ring; only its first kRingSize - 1 bytes are kept.
    void Write(const char* text, int32_t length);

    void StartThread();
    // Ends the flush task; every line stored before the call has been written out when it returns.
    void StopThread();

protected:
    // One pass over all rings.
    void Flush();

    // Standard output, or the output file; kept until the very end, for the last pass.
    LogOutput& Output() { return mOutput; }

private:
    void FlushLoop();
    LogBufferSlot* SlotOfCallingThread();
    char* Ring(int slot) { return mBlock.get() + slot * kRingSize; }

    LogOutput mOutput;
    const std::string mModuleName;
    std::mutex mTaskMutex;
    std::atomic<bool> mStop{true};
    // Set while mTask holds a task whose end has not been collected; read by writers without the lock.
    std::atomic<bool> mTaskRunning{false};
    std::future<void> mTask;
    std::mutex mWakeMutex;
    std::condition_variable mWake;
    const std::unique_ptr<char[]> mBlock;
    std::array<LogBufferSlot, kSlotCount> mSlots;
};

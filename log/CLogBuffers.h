#pragma once

#include "LogOutput.h"
#include "LogRing.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>

// Takes finished log lines from any number of threads without a lock: each writing thread owns one
// of the rings, and a background flush task writes all rings out to the engine's output every 200 ms,
// and at once when a ring passes half full. The ring of a thread that has ended is written out and
// given to the next thread that needs one.
class CLogBuffers {
public:
    static constexpr int kSlotCount = 20;
    static constexpr int32_t kFlushAreaSize = kRingSize;
    static constexpr std::chrono::milliseconds kFlushPeriod{200};

    CLogBuffers() : CLogBuffers(kFlushPeriod) {}
    // Tests take a longer period, to see what wakes the task besides it.
    explicit CLogBuffers(std::chrono::milliseconds flushPeriod);
    virtual ~CLogBuffers();
    CLogBuffers(const CLogBuffers&) = delete;
    CLogBuffers& operator=(const CLogBuffers&) = delete;

    // Stores one line in the calling thread's ring; only its first kRingSize - 1 bytes are kept.
    void Write(const char* text, int32_t length);

    void StartThread();
    // Ends the flush task; every line stored before the call has been written out when it returns,
    // and the rings of threads that had ended by then are free again.
    void StopThread();

protected:
    // Standard output, or the output file; kept until the very end, for the last pass.
    LogOutput& Output() { return mOutput; }

private:
    // One pass over all rings; with `freeEnded`, the rings of ended threads are freed once written out.
    void Flush(bool freeEnded);
    void FlushLoop();
    void WakeFlushTask();
    LogBufferSlot* SlotOfCallingThread();
    LogBufferSlot* ClaimSlot(uint64_t self);
    void FreeSlot(LogBufferSlot& slot);
    char* Ring(const LogBufferSlot& slot) { return mBlock.get() + (&slot - mSlots.data()) * kRingSize; }

    LogOutput mOutput;
    const std::string mModuleName;
    const std::chrono::milliseconds mFlushPeriod;
    std::mutex mTaskMutex;
    std::atomic<bool> mStop{true};
    // Set while mTask holds a task whose end has not been collected; read by writers without the lock.
    std::atomic<bool> mTaskRunning{false};
    std::future<void> mTask;
    // Wakes the task before its period ends; a count left over only brings a pass forward.
    std::counting_semaphore<> mWake{0};
    // A writer asked for a pass before the period ends; the task clears it when it wakes.
    std::atomic<bool> mWakeAsked{false};
    const std::unique_ptr<char[]> mBlock;
    std::array<LogBufferSlot, kSlotCount> mSlots;
};

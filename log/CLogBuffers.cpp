#include "CLogBuffers.h"

#include "PathFunctions.h"
#include "platform/ThreadId.h"

#include <algorithm>
#include <chrono>
#include <string_view>

namespace {
constexpr auto kFlushPeriod = std::chrono::milliseconds(200);
// Rings, then the flush area, then room for the terminator of a full flush area.
constexpr std::size_t kBlockSize = CLogBuffers::kSlotCount * kRingSize + CLogBuffers::kFlushAreaSize + 1;
} // namespace

CLogBuffers::CLogBuffers()
    : mModuleName(Vantrel::GetModulePath())
    , mBlock(new char[kBlockSize]())
{
}

CLogBuffers::~CLogBuffers()
{
    StopThread();
    // A line stored while the last stop was under way is still in its ring: no writer is left now.
    Flush();
}

void CLogBuffers::Write(const char* text, int32_t length)
{
    // Lines come cut to fit a ring; a longer one would run past it.
    length = std::clamp(length, 0, kRingSize - 1);
    if (length == 0)
        return;
    if (!mTaskRunning.load(std::memory_order_acquire))
        StartThread();

    LogBufferSlot* slot = SlotOfCallingThread();
    if (slot == nullptr) {
        mOutput.Line("WARNING : TOO MANY THREADS ARE WORKING TOGETHER- LOG CAN BE CORRUPTED.\n",
                     std::string_view(text, static_cast<std::size_t>(length)));
        return;
    }
    char* ring = Ring(static_cast<int>(slot - mSlots.data()));
    // A line that does not fit is not stored over unread ones: the warning carries it out whole.
    if (!StoreLine(ring, *slot, text, length))
        mOutput.Line(" [WRITE] Writing too fast, no time to read ! Msg: ",
                     std::string_view(text, static_cast<std::size_t>(length)));
}

LogBufferSlot* CLogBuffers::SlotOfCallingThread()
{
    const uint32_t self = Vantrel::Platform::CurrentThreadId();
    for (LogBufferSlot& slot : mSlots) {
        if (slot.inUse.load(std::memory_order_acquire)) {
            if (slot.owner.load(std::memory_order_relaxed) == self)
                return &slot;
            continue;
        }
        bool expected = false;
        if (slot.inUse.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
            slot.owner.store(self, std::memory_order_relaxed);
            return &slot;
        }
        // Lost the claim: the slot belongs to the thread that won it.
    }
    return nullptr;
}

void CLogBuffers::Flush()
{
    char* area = mBlock.get() + kSlotCount * kRingSize;
    for (int i = 0; i < kSlotCount; ++i) {
        LogBufferSlot& slot = mSlots[i];
        if (!slot.inUse.load(std::memory_order_acquire))
            continue;
        const int32_t copied = TakeUnread(Ring(i), slot, area);
        if (copied == 0)
            continue;
        area[copied] = '\0';
        // By length: a zero byte inside a message must not hide the lines stored after it.
        mOutput.Bytes(area, static_cast<std::size_t>(copied));
    }
}

void CLogBuffers::FlushLoop()
{
    for (;;) {
        Flush();
        std::unique_lock lock(mWakeMutex);
        if (mWake.wait_for(lock, kFlushPeriod, [this] { return mStop.load(std::memory_order_acquire); }))
            break;
    }
    Flush();
}

void CLogBuffers::StartThread()
{
    std::lock_guard lock(mTaskMutex);
    if (mTaskRunning.load(std::memory_order_relaxed))
        return;
    mOutput.Line("LOG - START THREAD ", mModuleName);
    mStop.store(false, std::memory_order_release);
    mTask = std::async(std::launch::async, [this] { FlushLoop(); });
    mTaskRunning.store(true, std::memory_order_release);
}

void CLogBuffers::StopThread()
{
    {
        std::lock_guard lock(mTaskMutex);
        if (!mTaskRunning.load(std::memory_order_relaxed))
            return;
        mOutput.Line("LOG - STOP THREAD asked ", mModuleName);
        {
            std::lock_guard wakeLock(mWakeMutex);
            mStop.store(true, std::memory_order_release);
        }
        mWake.notify_all();
        mTask.get();
        mTaskRunning.store(false, std::memory_order_release);
    }
    mOutput.Line("LOG FLUSH DONE ", mModuleName);
}

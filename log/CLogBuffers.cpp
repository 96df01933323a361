#include "CLogBuffers.h"

#include "PathFunctions.h"
#include "platform/ThreadId.h"

#include <algorithm>
#include <string_view>

namespace {
// Rings, then the flush area, then room for the terminator of a full flush area.
constexpr std::size_t kBlockSize = CLogBuffers::kSlotCount * kRingSize + CLogBuffers::kFlushAreaSize + 1;
// A ring this full wakes the flush task before the period ends.
constexpr int32_t kWakeLevel = kRingSize / 2;

std::atomic<uint64_t> gLastThreadNumber{0};

// The calling thread's number, never reused, unlike a system thread identifier. Trivially
// destructible, so that the module holding it can be unloaded.
uint64_t ThreadNumber()
{
    thread_local uint64_t number = 0;
    if (number == 0)
        number = gLastThreadNumber.fetch_add(1, std::memory_order_relaxed) + 1;
    return number;
}

// The slot this thread found last: checked against the slot's owner before use.
thread_local int tSlotHint = 0;
} // namespace

CLogBuffers::CLogBuffers(std::chrono::milliseconds flushPeriod)
    : mModuleName(Vantrel::GetModulePath())
    , mFlushPeriod(flushPeriod)
    , mBlock(new char[kBlockSize]())
{
}

CLogBuffers::~CLogBuffers()
{
    StopThread();
    // A line stored while the last stop was under way is still in its ring: no writer is left now.
    Flush(false);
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
    const auto unread = StoreLine(Ring(*slot), *slot, text, length);
    if (!unread || *unread >= kWakeLevel)
        WakeFlushTask();
    // A line that does not fit is not stored over unread ones: the warning carries it out whole.
    if (!unread)
        mOutput.Line(" [WRITE] Writing too fast, no time to read ! Msg: ",
                     std::string_view(text, static_cast<std::size_t>(length)));
}

void CLogBuffers::WakeFlushTask()
{
    // Only the first writer to ask wakes the task; the others see the flag and go on.
    if (mWakeAsked.load(std::memory_order_relaxed) || mWakeAsked.exchange(true, std::memory_order_relaxed))
        return;
    // A semaphore, not a condition variable: a render thread that logs must not take a lock.
    mWake.release();
}

LogBufferSlot* CLogBuffers::SlotOfCallingThread()
{
    const uint64_t self = ThreadNumber();
    LogBufferSlot& hinted = mSlots[static_cast<std::size_t>(tSlotHint)];
    if (hinted.owner.load(std::memory_order_relaxed) == self)
        return &hinted;
    for (LogBufferSlot& slot : mSlots)
        if (slot.owner.load(std::memory_order_relaxed) == self) {
            tSlotHint = static_cast<int>(&slot - mSlots.data());
            return &slot;
        }
    return ClaimSlot(self);
}

LogBufferSlot* CLogBuffers::ClaimSlot(uint64_t self)
{
    for (LogBufferSlot& slot : mSlots) {
        bool expected = false;
        if (slot.inUse.load(std::memory_order_relaxed) ||
            !slot.inUse.compare_exchange_strong(expected, true, std::memory_order_acquire))
            continue;  // owned, or lost the claim to another thread
        slot.thread.store(Vantrel::Platform::CurrentThreadId(), std::memory_order_relaxed);
        slot.owner.store(self, std::memory_order_relaxed);
        tSlotHint = static_cast<int>(&slot - mSlots.data());
        return &slot;
    }
    return nullptr;
}

void CLogBuffers::FreeSlot(LogBufferSlot& slot)
{
    slot.owner.store(0, std::memory_order_relaxed);
    slot.thread.store(0, std::memory_order_relaxed);
    // Releases the ring's bytes, read by this pass, to the next owner.
    slot.inUse.store(false, std::memory_order_release);
}

void CLogBuffers::Flush(bool freeEnded)
{
    char* area = mBlock.get() + kSlotCount * kRingSize;
    // One hold of the output for the whole pass: writers that overrun their rings take it line by
    // line, and a pass that had to win it for every ring would fall further behind them.
    mOutput.With([&](std::ostream& out) {
        for (LogBufferSlot& slot : mSlots) {
            if (!slot.inUse.load(std::memory_order_acquire))
                continue;
            // Known to have ended before its ring is read, so that nothing it stored is left behind.
            // An owner not yet recorded (0) belongs to a thread that is claiming the slot.
            const uint32_t thread = slot.thread.load(std::memory_order_relaxed);
            const bool ended = freeEnded && thread != 0 && !Vantrel::Platform::ThreadExists(thread);
            const int32_t copied = TakeUnread(Ring(slot), slot, area);
            if (copied > 0) {
                area[copied] = '\0';
                // By length: a zero byte inside a message must not hide the lines stored after it.
                out.write(area, copied);
                out.flush();
            }
            if (ended)
                FreeSlot(slot);
        }
    });
}

void CLogBuffers::FlushLoop()
{
    // Looking for ended threads costs a system call per ring: once a period is enough.
    auto nextLookForEnded = std::chrono::steady_clock::now();
    for (;;) {
        // A wake that came after the period ended only brings the next pass forward.
        static_cast<void>(mWake.try_acquire_for(mFlushPeriod));
        if (mStop.load(std::memory_order_acquire))
            break;
        mWakeAsked.store(false, std::memory_order_relaxed);
        const auto now = std::chrono::steady_clock::now();
        const bool freeEnded = now >= nextLookForEnded;
        if (freeEnded)
            nextLookForEnded = now + mFlushPeriod;
        Flush(freeEnded);
    }
    Flush(true);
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
        mStop.store(true, std::memory_order_release);
        mWake.release();
        mTask.get();
        mTaskRunning.store(false, std::memory_order_release);
    }
    mOutput.Line("LOG FLUSH DONE ", mModuleName);
}

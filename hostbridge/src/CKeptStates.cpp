/*
 * Keeps one state per calling thread between a size query and the copy that follows, all under one
 * mutex. Keep replaces the thread's entry and asks the shared timer to look again at its expiry;
 * Take removes and returns the entry; CopyNewest reads the newest entry that fits without removing
 * it. Each of these first sweeps out expired entries, so states past their lifetime go even when
 * the timer's thread never runs, and the timer's own pass reaches the same sweep through Sweep.
 */
#include "CKeptStates.h"

#include <algorithm>
#include <cstring>
#include <utility>

CKeptStates::CKeptStates(CStateTimer& timer) : mTimer(timer)
{
    // Registered for this object's whole life; the destructor's Remove stops the timer looking at
    // it before it is destroyed.
    mTimer.Add(*this);
}

CKeptStates::~CKeptStates()
{
    mTimer.Remove(*this);
}

void CKeptStates::SetLifetime(std::chrono::milliseconds lifetime)
{
    const std::lock_guard lock(mMutex);
    mLifetime = lifetime;
}

void CKeptStates::Keep(State state)
{
    const std::thread::id thread = std::this_thread::get_id();
    // Read before the lock, from the timer's clock, so that sweeps and expiries go by one clock.
    const Clock::time_point now = mTimer.Current();
    Clock::time_point expiry;
    {
        const std::lock_guard lock(mMutex);
        SweepLocked(now);
        std::erase_if(mStates, [&](const Kept& kept) { return kept.thread == thread; });
        // Entries stay in keeping order, so the front is the oldest: with four kept by other
        // threads, a fifth thread's Keep drops the first.
        if (mStates.size() >= kMaxStates)
            mStates.erase(mStates.begin());
        expiry = now + mLifetime;
        mStates.push_back({thread, std::move(state), expiry});
    }
    // Outside this object's lock: the timer's pass takes it under the timer's own.
    mTimer.Schedule(expiry);
}

std::optional<CKeptStates::State> CKeptStates::Take()
{
    const std::thread::id thread = std::this_thread::get_id();
    const Clock::time_point now = mTimer.Current();
    const std::lock_guard lock(mMutex);
    SweepLocked(now);
    const auto kept = std::find_if(mStates.begin(), mStates.end(), [&](const Kept& k) { return k.thread == thread; });
    if (kept == mStates.end())
        return std::nullopt;
    std::optional<State> state = std::move(kept->state);
    mStates.erase(kept);
    return state;
}

std::optional<std::size_t> CKeptStates::CopyNewest(std::size_t room, unsigned char* data)
{
    const Clock::time_point now = mTimer.Current();
    const std::lock_guard lock(mMutex);
    SweepLocked(now);
    // Searched from the back: the newest state no larger than room is copied, and older ones that
    // also fit are passed over.
    const auto kept = std::find_if(mStates.rbegin(), mStates.rend(), [&](const Kept& k) { return k.state.size() <= room; });
    if (kept == mStates.rend())
        return std::nullopt;
    std::memcpy(data, kept->state.data(), kept->state.size());
    return kept->state.size();
}

void CKeptStates::Clear()
{
    const std::lock_guard lock(mMutex);
    mStates.clear();
}

CKeptStates::Remaining CKeptStates::Sweep(Clock::time_point now)
{
    const std::lock_guard lock(mMutex);
    return SweepLocked(now);
}

CKeptStates::Remaining CKeptStates::SweepLocked(Clock::time_point now)
{
    // An expiry equal to now counts as over.
    std::erase_if(mStates, [&](const Kept& kept) { return kept.expiry <= now; });
    Remaining left{mStates.size(), std::nullopt};
    for (const Kept& kept : mStates)
        left.nextExpiry = std::min(left.nextExpiry.value_or(kept.expiry), kept.expiry);
    return left;
}

#include "CKeptStates.h"

#include <algorithm>
#include <utility>

void CKeptStates::Keep(State state)
{
    const std::thread::id thread = std::this_thread::get_id();
    const std::lock_guard lock(mMutex);
    std::erase_if(mStates, [&](const Kept& kept) { return kept.thread == thread; });
    if (mStates.size() >= kMaxStates)
        mStates.erase(mStates.begin());
    mStates.push_back({thread, std::move(state), Clock::now() + mLifetime});
    if (!mSweeping) {
        // A sweeper that ended has left the lock for good: it only returns.
        if (mSweeper.joinable())
            mSweeper.join();
        mSweeper = std::jthread([this](std::stop_token stop) { Sweep(std::move(stop)); });
        mSweeping = true;
    }
}

std::optional<CKeptStates::State> CKeptStates::Take()
{
    const std::thread::id thread = std::this_thread::get_id();
    const std::lock_guard lock(mMutex);
    const auto kept = std::find_if(mStates.begin(), mStates.end(), [&](const Kept& k) { return k.thread == thread; });
    if (kept == mStates.end())
        return std::nullopt;
    std::optional<State> state;
    if (Clock::now() < kept->expiry)
        state = std::move(kept->state);
    mStates.erase(kept);
    return state;
}

void CKeptStates::Clear()
{
    const std::lock_guard lock(mMutex);
    mStates.clear();
}

void CKeptStates::Sweep(std::stop_token stop)
{
    std::unique_lock lock(mMutex);
    while (!mStates.empty() && !stop.stop_requested()) {
        const Clock::time_point due = mStates.front().expiry;
        mWake.wait_until(lock, stop, due, [&] { return Clock::now() >= due; });
        const Clock::time_point now = Clock::now();
        std::erase_if(mStates, [&](const Kept& kept) { return kept.expiry <= now; });
    }
    mSweeping = false;
}

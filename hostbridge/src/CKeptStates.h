#pragma once

#include "CStateTimer.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The states that size queries read, one for each asking thread, until that thread's next copy takes its
// own. A state that no copy takes goes after its lifetime, dropped by the timer it is registered with, or
// by this object's next call when that timer has no thread; when more threads keep one than it holds, the
// oldest goes. Any thread but the render thread may call.
class CKeptStates {
public:
    using State = std::vector<unsigned char>;
    using Clock = CStateTimer::Clock;
    // Long enough for a host to make room for the state it sized, short enough not to hold its memory.
    static constexpr std::chrono::milliseconds kLifetime{5000};
    static constexpr std::size_t kMaxStates = 4;

    explicit CKeptStates(CStateTimer& timer = CStateTimer::Process());
    ~CKeptStates();
    CKeptStates(const CKeptStates&) = delete;
    CKeptStates& operator=(const CKeptStates&) = delete;

    // The lifetime of the states kept from now on.
    void SetLifetime(std::chrono::milliseconds lifetime);
    // Keeps the state for the calling thread, in place of the one it kept before.
    void Keep(State state);
    // The calling thread's state, which is kept no longer; empty when it kept none or its lifetime is over.
    std::optional<State> Take();
    // Writes the newest state that any thread kept and that is no larger than room into data; it stays kept.
    // The size written, or empty when no kept state fits.
    std::optional<std::size_t> CopyNewest(std::size_t room, unsigned char* data);
    // Drops every thread's state.
    void Clear();

    struct Remaining {
        std::size_t count = 0;
        std::optional<Clock::time_point> nextExpiry;
    };
    // The timer's pass: drops the states whose lifetime is over at `now`.
    Remaining Sweep(Clock::time_point now);

private:
    struct Kept {
        std::thread::id thread;
        State state;
        Clock::time_point expiry;
    };

    Remaining SweepLocked(Clock::time_point now);

    CStateTimer& mTimer;
    std::mutex mMutex;
    std::chrono::milliseconds mLifetime = kLifetime;
    std::vector<Kept> mStates; // in the order they were kept
};

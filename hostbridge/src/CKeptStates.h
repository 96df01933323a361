#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

// The states that size queries read, one for each asking thread, until that thread's next copy takes its
// own. A state that no copy takes goes after its lifetime, dropped by a thread of this object's own that
// runs only while a state is kept; when more threads keep one than it holds, the oldest goes. Any thread
// but the render thread may call.
class CKeptStates {
public:
    using State = std::vector<unsigned char>;
    // Long enough for a host to make room for the state it sized, short enough not to hold its memory.
    static constexpr std::chrono::milliseconds kLifetime{5000};
    static constexpr std::size_t kMaxStates = 4;

    explicit CKeptStates(std::chrono::milliseconds lifetime = kLifetime) : mLifetime(lifetime) {}
    CKeptStates(const CKeptStates&) = delete;
    CKeptStates& operator=(const CKeptStates&) = delete;

    // Keeps the state for the calling thread, in place of the one it kept before.
    void Keep(State state);
    // The calling thread's state, which is kept no longer; empty when it kept none or its lifetime is over.
    std::optional<State> Take();
    // Drops every thread's state.
    void Clear();

private:
    using Clock = std::chrono::steady_clock;
    struct Kept {
        std::thread::id thread;
        State state;
        Clock::time_point expiry;
    };

    void Sweep(std::stop_token stop);

    const std::chrono::milliseconds mLifetime;
    std::mutex mMutex;
    std::condition_variable_any mWake;
    std::vector<Kept> mStates; // in order of expiry
    bool mSweeping = false;
    // Last: stopped and joined before the states it drops go.
    std::jthread mSweeper;
};

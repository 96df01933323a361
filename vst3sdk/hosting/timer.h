#pragma once

#include "pluginterfaces/base/ftypes.h"

#include <chrono>
#include <memory>

namespace Steinberg {

class Timer;

class ITimerCallback {
public:
    virtual void onTimer(Timer* timer) = 0;

protected:
    ~ITimerCallback() = default;
};

// A periodic callback on the host's main thread, fired by HostMainLoop::dispatch.
// It runs from creation until stop() or destruction.
class Timer {
public:
    using Clock = std::chrono::steady_clock;

    static std::unique_ptr<Timer> create(ITimerCallback* callback, uint32 milliseconds);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void stop();
    bool running() const { return mRunning; }
    Clock::time_point due() const { return mDue; }
    // Calls back when due, and sets the next due time.
    bool fireIfDue(Clock::time_point now);

private:
    Timer(ITimerCallback* callback, uint32 milliseconds);

    ITimerCallback* mCallback;
    Clock::duration mInterval;
    Clock::time_point mDue;
    bool mRunning = false;
};

} // namespace Steinberg

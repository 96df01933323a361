/*
 * Creates timers that are registered with the host main loop and removes them on stop or
 * destruction; stop may run more than once. A stopped timer never fires. Each firing sets the next
 * due time from when it fired, so a late dispatch delays the later firings too.
 */
#include "timer.h"

#include "mainloop.h"

namespace Steinberg {

std::unique_ptr<Timer> Timer::create(ITimerCallback* callback, uint32 milliseconds)
{
    if (callback == nullptr)
        return nullptr;
    std::unique_ptr<Timer> timer(new Timer(callback, milliseconds));
    HostMainLoop::instance().addTimer(timer.get());
    timer->mRunning = true;
    return timer;
}

Timer::Timer(ITimerCallback* callback, uint32 milliseconds)
    : mCallback(callback), mInterval(std::chrono::milliseconds(milliseconds)), mDue(Clock::now() + mInterval)
{
}

Timer::~Timer()
{
    stop();
}

void Timer::stop()
{
    if (!mRunning)
        return;
    mRunning = false;
    HostMainLoop::instance().removeTimer(this);
}

bool Timer::fireIfDue(Clock::time_point now)
{
    if (!mRunning || now < mDue)
        return false;
    mDue = now + mInterval;
    mCallback->onTimer(this);
    return true;
}

} // namespace Steinberg

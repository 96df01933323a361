#include "mainloop.h"

#include "timer.h"

#include <poll.h>

#include <algorithm>

namespace Steinberg {

HostMainLoop& HostMainLoop::instance()
{
    static HostMainLoop loop;
    return loop;
}

void HostMainLoop::addTimer(Timer* timer)
{
    if (std::find(mTimers.begin(), mTimers.end(), timer) == mTimers.end())
        mTimers.push_back(timer);
}

void HostMainLoop::removeTimer(Timer* timer)
{
    std::erase(mTimers, timer);
}

tresult HostMainLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd, const void* owner)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    mHandlers.push_back({handler, fd, owner});
    return kResultTrue;
}

tresult HostMainLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
    return std::erase_if(mHandlers, [&](const DescriptorEntry& e) { return e.handler == handler; }) > 0
               ? kResultTrue
               : kInvalidArgument;
}

tresult HostMainLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds, const void* owner)
{
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;
    const auto interval = std::chrono::milliseconds(milliseconds);
    mTimerHandlers.push_back({handler, owner, interval, Clock::now() + interval});
    return kResultTrue;
}

tresult HostMainLoop::unregisterTimer(Linux::ITimerHandler* handler)
{
    return std::erase_if(mTimerHandlers, [&](const TimerHandlerEntry& e) { return e.handler == handler; }) > 0
               ? kResultTrue
               : kInvalidArgument;
}

void HostMainLoop::unregisterAll(const void* owner)
{
    std::erase_if(mHandlers, [&](const DescriptorEntry& e) { return e.owner == owner; });
    std::erase_if(mTimerHandlers, [&](const TimerHandlerEntry& e) { return e.owner == owner; });
}

bool HostMainLoop::registeredBy(const void* owner) const
{
    return std::any_of(mHandlers.begin(), mHandlers.end(), [&](const DescriptorEntry& e) { return e.owner == owner; }) ||
           std::any_of(mTimerHandlers.begin(), mTimerHandlers.end(),
                       [&](const TimerHandlerEntry& e) { return e.owner == owner; });
}

HostMainLoop::Clock::time_point HostMainLoop::nextDue() const
{
    auto due = Clock::time_point::max();
    for (const Timer* timer : mTimers)
        due = std::min(due, timer->due());
    for (const auto& entry : mTimerHandlers)
        due = std::min(due, entry.due);
    return due;
}

int HostMainLoop::dispatch(std::chrono::milliseconds maxWait)
{
    const auto untilDue = std::chrono::ceil<std::chrono::milliseconds>(nextDue() - Clock::now());
    const auto wait = std::clamp(untilDue, std::chrono::milliseconds(0), maxWait);
    return serveDescriptors(wait) + fireDueTimers();
}

int HostMainLoop::serveDescriptors(std::chrono::milliseconds wait)
{
    std::vector<pollfd> fds;
    fds.reserve(mHandlers.size());
    for (const auto& entry : mHandlers)
        fds.push_back({entry.fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), static_cast<int>(wait.count())) <= 0)
        return 0;
    // A callback may unregister handlers: serve a copy, each only while still registered.
    const auto ready = mHandlers;
    int served = 0;
    for (size_t i = 0; i < fds.size(); ++i) {
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        const auto& entry = ready[i];
        const bool registered = std::any_of(mHandlers.begin(), mHandlers.end(), [&](const DescriptorEntry& e) {
            return e.handler == entry.handler && e.fd == entry.fd && e.owner == entry.owner;
        });
        if (registered) {
            entry.handler->onFDIsSet(entry.fd);
            ++served;
        }
    }
    return served;
}

int HostMainLoop::fireDueTimers()
{
    const auto now = Clock::now();
    int fired = 0;
    for (Timer* timer : std::vector<Timer*>(mTimers))
        if (std::find(mTimers.begin(), mTimers.end(), timer) != mTimers.end() && timer->fireIfDue(now))
            ++fired;
    const auto handlers = mTimerHandlers;
    for (const auto& entry : handlers) {
        auto current = std::find_if(mTimerHandlers.begin(), mTimerHandlers.end(),
                                    [&](const TimerHandlerEntry& e) {
                                        return e.handler == entry.handler && e.owner == entry.owner;
                                    });
        if (current == mTimerHandlers.end() || now < current->due)
            continue;
        current->due = now + current->interval;
        entry.handler->onTimer();
        ++fired;
    }
    return fired;
}

} // namespace Steinberg

/*
 * Provides the host's single-threaded main-loop services through one process-wide instance. It
 * holds plain Timer objects, plus descriptor and timer handlers, each recorded with the Registrant
 * it came through. dispatch derives its wait from the earliest due time, polls the handlers'
 * descriptors, then fires Timers and handler timers that are due. Callbacks may register or
 * unregister while being served, so both passes walk copies and check each entry is still
 * registered before calling it. Unregistering falls back from the calling run loop to the run loop
 * of the same module that registered the handler first.
 */
#include "mainloop.h"

#include "timer.h"

#include <poll.h>

#include <algorithm>
#include <utility>

namespace Steinberg {

namespace {

// Longer intervals are served as this one, so that a due time never overflows the clock.
constexpr Linux::TimerInterval kLongestTimerInterval = 10ull * 365 * 24 * 60 * 60 * 1000;

// Matches on both handler and run loop, so one handler registered through two run loops has two
// separate entries.
template <typename Entry>
auto RegisteredThrough(const void* handler, const void* runLoop)
{
    return [=](const Entry& e) { return e.handler == handler && e.by.runLoop == runLoop; };
}

// Removes what `by`'s run loop registered of `handler` or, when that is nothing, what the run loop of the
// same module that registered it first did.
template <typename Entry>
tresult Unregister(std::vector<Entry>& entries, const void* handler, const HostMainLoop::Registrant& by)
{
    // erase_if returns how many entries it removed; nonzero means the calling run loop had
    // registered this handler.
    if (std::erase_if(entries, RegisteredThrough<Entry>(handler, by.runLoop)) > 0)
        return kResultTrue;
    // The fallback takes the earliest entry of this handler from the same module, and removes only
    // that entry's run loop's entries; the module's other run loops keep theirs.
    const auto first = std::find_if(entries.begin(), entries.end(),
                                    [&](const Entry& e) { return e.handler == handler && e.by.module == by.module; });
    // Neither this run loop nor its module registered the handler.
    if (first == entries.end())
        return kInvalidArgument;
    std::erase_if(entries, RegisteredThrough<Entry>(handler, first->by.runLoop));
    return kResultTrue;
}

template <typename Entry>
bool AnyThrough(const std::vector<Entry>& entries, const void* runLoop)
{
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.by.runLoop == runLoop; });
}

} // namespace

HostMainLoop& HostMainLoop::instance()
{
    // A function-local static is built on the first call and shared by every later caller.
    static HostMainLoop loop;
    return loop;
}

void HostMainLoop::addTimer(Timer* timer)
{
    // A second add of the same timer is ignored, so one removeTimer always takes it out.
    if (std::find(mTimers.begin(), mTimers.end(), timer) == mTimers.end())
        mTimers.push_back(timer);
}

void HostMainLoop::removeTimer(Timer* timer)
{
    std::erase(mTimers, timer);
}

tresult HostMainLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd, Registrant by)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    // Registering the same handler and descriptor through the same run loop again changes nothing
    // and still succeeds.
    const bool known = std::any_of(mHandlers.begin(), mHandlers.end(), [&](const DescriptorEntry& e) {
        return e.handler == handler && e.fd == fd && e.by.runLoop == by.runLoop;
    });
    if (!known)
        mHandlers.push_back({handler, fd, by});
    return kResultTrue;
}

tresult HostMainLoop::unregisterEventHandler(Linux::IEventHandler* handler, Registrant by)
{
    return Unregister(mHandlers, handler, by);
}

tresult HostMainLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds, Registrant by)
{
    // A zero interval would make the timer due again on every dispatch, with no wait between them.
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;
    // Capping the interval keeps now plus interval inside the clock's range.
    const auto interval =
        std::chrono::milliseconds(std::min<Linux::TimerInterval>(milliseconds, kLongestTimerInterval));
    const auto due = Clock::now() + interval;
    const auto known = std::find_if(mTimerHandlers.begin(), mTimerHandlers.end(),
                                    RegisteredThrough<TimerHandlerEntry>(handler, by.runLoop));
    // Registering again through the same run loop replaces the interval and restarts the due time
    // from now.
    if (known == mTimerHandlers.end())
        mTimerHandlers.push_back({handler, by, interval, due});
    else
        *known = {handler, by, interval, due};
    return kResultTrue;
}

tresult HostMainLoop::unregisterTimer(Linux::ITimerHandler* handler, Registrant by)
{
    return Unregister(mTimerHandlers, handler, by);
}

void HostMainLoop::unregisterAll(const void* runLoop)
{
    // Ignores the module: every entry of that run loop goes, whichever module it belongs to.
    std::erase_if(mHandlers, [&](const DescriptorEntry& e) { return e.by.runLoop == runLoop; });
    std::erase_if(mTimerHandlers, [&](const TimerHandlerEntry& e) { return e.by.runLoop == runLoop; });
}

bool HostMainLoop::registeredBy(const void* runLoop) const
{
    return AnyThrough(mHandlers, runLoop) || AnyThrough(mTimerHandlers, runLoop);
}

HostMainLoop::Clock::time_point HostMainLoop::nextDue() const
{
    // With nothing registered this stays at max(), and dispatch then waits the full maxWait.
    auto due = Clock::time_point::max();
    for (const Timer* timer : mTimers)
        due = std::min(due, timer->due());
    for (const auto& entry : mTimerHandlers)
        due = std::min(due, entry.due);
    return due;
}

int HostMainLoop::dispatch(std::chrono::milliseconds maxWait)
{
    // Rounds up so the wait never ends before the timer is due: 2.3 ms left gives 3 ms. A due time
    // already past gives a negative value.
    const auto untilDue = std::chrono::ceil<std::chrono::milliseconds>(nextDue() - Clock::now());
    // maxWait 100 ms and 30 ms until due gives 30; -5 gives 0, so polling does not block.
    const auto wait = std::clamp(untilDue, std::chrono::milliseconds(0), maxWait);
    // Descriptors are served before timers, and the result is the sum of both callback counts.
    return serveDescriptors(wait) + fireDueTimers();
}

int HostMainLoop::serveDescriptors(std::chrono::milliseconds wait)
{
    // fds[i] matches mHandlers[i], which the copy taken below still holds, because nothing changes
    // mHandlers between building fds and copying.
    std::vector<pollfd> fds;
    fds.reserve(mHandlers.size());
    for (const auto& entry : mHandlers)
        fds.push_back({entry.fd, POLLIN, 0});
    // Timeout or poll error serves no descriptors, yet dispatch still fires due timers. With no
    // handlers, poll only sleeps for wait.
    if (::poll(fds.data(), fds.size(), static_cast<int>(wait.count())) <= 0)
        return 0;
    // A callback may unregister handlers: serve a copy, each only while still registered, and each
    // handler's descriptor once.
    const auto ready = mHandlers;
    std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> served;
    for (size_t i = 0; i < fds.size(); ++i) {
        // POLLHUP and POLLERR are reported even though only POLLIN was requested, so the handler
        // is also called on hang-up or error.
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        const std::pair call{ready[i].handler, ready[i].fd};
        // The check ignores run loops: any remaining entry with this handler and descriptor
        // counts.
        const bool registered = std::any_of(mHandlers.begin(), mHandlers.end(), [&](const DescriptorEntry& e) {
            return e.handler == call.first && e.fd == call.second;
        });
        // The same handler and descriptor registered through several run loops is called only
        // once.
        if (registered && std::find(served.begin(), served.end(), call) == served.end()) {
            served.push_back(call);
            call.first->onFDIsSet(call.second);
        }
    }
    return static_cast<int>(served.size());
}

int HostMainLoop::fireDueTimers()
{
    const auto now = Clock::now();
    int fired = 0;
    // Walks a copy, and skips any Timer that an earlier callback removed. It counts those whose
    // fireIfDue returns true.
    for (Timer* timer : std::vector<Timer*>(mTimers))
        if (std::find(mTimers.begin(), mTimers.end(), timer) != mTimers.end() && timer->fireIfDue(now))
            ++fired;
    const auto handlers = mTimerHandlers;
    for (const auto& entry : handlers) {
        auto current = std::find_if(mTimerHandlers.begin(), mTimerHandlers.end(),
                                    RegisteredThrough<TimerHandlerEntry>(entry.handler, entry.by.runLoop));
        // Skips entries that were unregistered meanwhile, and entries not yet due.
        if (current == mTimerHandlers.end() || now < current->due)
            continue;
        // The next due time counts from now, not from the missed one: an interval of 10 ms fired
        // 25 ms late is due again 10 ms after now. It is set before onTimer, so a re-registration
        // inside the callback wins.
        current->due = now + current->interval;
        // Calls through the copy's handler, because the callback may unregister it and invalidate
        // current.
        entry.handler->onTimer();
        ++fired;
    }
    return fired;
}

} // namespace Steinberg

#pragma once

#include "pluginterfaces/gui/iplugview.h"

#include <chrono>
#include <vector>

namespace Steinberg {

class Timer;

// The host's main-thread services for plug-ins and host objects: periodic timers and, on Linux, the
// descriptors and timers that a plug-in's editor registers through IRunLoop. The host's main loop calls
// dispatch(); every call here belongs to that one thread, so nothing is locked.
class HostMainLoop {
public:
    using Clock = std::chrono::steady_clock;

    static HostMainLoop& instance();

    void addTimer(Timer* timer);
    void removeTimer(Timer* timer);

    // Who registers a handler: the run loop (one handed to a plug-in) that the call came through, and the
    // module whose run loops it belongs to. Both are null for what the host registers itself.
    struct Registrant {
        const void* runLoop;
        const void* module;
    };

    // Registered objects are not owned; whoever registers them unregisters them before they go.
    // A run loop holds at most one timer of a handler, and each descriptor of a handler once: registering
    // a timer again through it sets the new interval. Unregistering a handler removes what the calling run
    // loop registered of it (every descriptor); only when that is nothing does it remove what the other
    // run loop of the same module that registered it first did, since a plug-in may keep one frame's run
    // loop and unregister through it what it registered through another. Other modules' stay.
    tresult registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd, Registrant by = {});
    tresult unregisterEventHandler(Linux::IEventHandler* handler, Registrant by = {});
    tresult registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds, Registrant by = {});
    tresult unregisterTimer(Linux::ITimerHandler* handler, Registrant by = {});
    // Every descriptor and timer registered through that run loop.
    void unregisterAll(const void* runLoop);
    bool registeredBy(const void* runLoop) const;

    // Waits at most maxWait for a registered descriptor to become readable, then serves the ready
    // descriptors (a handler once for each of its descriptors, however many run loops registered it) and
    // every timer that is due. Returns the number of callbacks made.
    int dispatch(std::chrono::milliseconds maxWait);

    bool empty() const { return mTimers.empty() && mHandlers.empty() && mTimerHandlers.empty(); }
    bool servesDescriptors() const { return !mHandlers.empty(); }

private:
    struct DescriptorEntry {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
        Registrant by;
    };
    struct TimerHandlerEntry {
        Linux::ITimerHandler* handler;
        Registrant by;
        Clock::duration interval;
        Clock::time_point due;
    };

    Clock::time_point nextDue() const;
    int serveDescriptors(std::chrono::milliseconds wait);
    int fireDueTimers();

    std::vector<Timer*> mTimers;
    std::vector<DescriptorEntry> mHandlers;
    std::vector<TimerHandlerEntry> mTimerHandlers;
};

} // namespace Steinberg

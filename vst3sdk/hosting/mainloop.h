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

    // Registered objects are not owned; whoever registers them unregisters them before they go. `owner`
    // notes who registered them (a run loop that a plug-in was handed), for the clean-up after that owner;
    // unregistering a handler removes it whoever registered it, so that none is called after its plug-in
    // let it go, also through another run loop than the one it registered through.
    tresult registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd, const void* owner = nullptr);
    tresult unregisterEventHandler(Linux::IEventHandler* handler);
    tresult registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds, const void* owner = nullptr);
    tresult unregisterTimer(Linux::ITimerHandler* handler);
    // Every descriptor and timer registered with that owner.
    void unregisterAll(const void* owner);
    bool registeredBy(const void* owner) const;

    // Waits at most maxWait for a registered descriptor to become readable, then serves the ready
    // descriptors and every timer that is due. Returns the number of callbacks made.
    int dispatch(std::chrono::milliseconds maxWait);

    bool empty() const { return mTimers.empty() && mHandlers.empty() && mTimerHandlers.empty(); }
    bool servesDescriptors() const { return !mHandlers.empty(); }

private:
    struct DescriptorEntry {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
        const void* owner;
    };
    struct TimerHandlerEntry {
        Linux::ITimerHandler* handler;
        const void* owner;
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

#include "CEditorRunLoop.h"

#include "hosting/mainloop.h"

#include <algorithm>

using namespace Steinberg;

CEditorRunLoop::~CEditorRunLoop()
{
    auto& loop = HostMainLoop::instance();
    for (auto* handler : mEventHandlers)
        loop.unregisterEventHandler(handler);
    for (auto* handler : mTimerHandlers)
        loop.unregisterTimer(handler);
}

namespace {

// The loop's answer, after noting a registration it accepted.
template <typename Handler>
tresult Noted(std::vector<Handler*>& registered, Handler* handler, tresult result)
{
    if (result == kResultTrue)
        registered.push_back(handler);
    return result;
}

} // namespace

tresult PLUGIN_API CEditorRunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    return Noted(mEventHandlers, handler, HostMainLoop::instance().registerEventHandler(handler, fd));
}

tresult PLUGIN_API CEditorRunLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
    std::erase(mEventHandlers, handler);
    return HostMainLoop::instance().unregisterEventHandler(handler);
}

tresult PLUGIN_API CEditorRunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    return Noted(mTimerHandlers, handler, HostMainLoop::instance().registerTimer(handler, milliseconds));
}

tresult PLUGIN_API CEditorRunLoop::unregisterTimer(Linux::ITimerHandler* handler)
{
    std::erase(mTimerHandlers, handler);
    return HostMainLoop::instance().unregisterTimer(handler);
}

tresult PLUGIN_API CEditorRunLoop::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, FUnknown::iid, Linux::IRunLoop)
    QUERY_INTERFACE(iid, obj, Linux::IRunLoop::iid, Linux::IRunLoop)
    *obj = nullptr;
    return kNoInterface;
}

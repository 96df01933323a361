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

tresult PLUGIN_API CEditorRunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    const tresult result = HostMainLoop::instance().registerEventHandler(handler, fd);
    if (result == kResultTrue)
        mEventHandlers.push_back(handler);
    return result;
}

tresult PLUGIN_API CEditorRunLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
    std::erase(mEventHandlers, handler);
    return HostMainLoop::instance().unregisterEventHandler(handler);
}

tresult PLUGIN_API CEditorRunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    const tresult result = HostMainLoop::instance().registerTimer(handler, milliseconds);
    if (result == kResultTrue)
        mTimerHandlers.push_back(handler);
    return result;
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

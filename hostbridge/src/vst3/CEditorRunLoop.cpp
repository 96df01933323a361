/*
 * Forwards each IRunLoop call to the process-wide HostMainLoop, tagging registrations with this
 * run loop and its module so they can be queried or dropped per run loop.
 */
#include "CEditorRunLoop.h"

#include "hosting/mainloop.h"

using namespace Steinberg;

CEditorRunLoop::~CEditorRunLoop()
{
    // Once this run loop is gone, nothing registered through it stays in HostMainLoop.
    UnregisterAll();
}

bool CEditorRunLoop::HasRegistrations() const
{
    return HostMainLoop::instance().registeredBy(this);
}

void CEditorRunLoop::UnregisterAll()
{
    HostMainLoop::instance().unregisterAll(this);
}

tresult PLUGIN_API CEditorRunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    // Registrations carry mRegistrant (this run loop and its module), by which HasRegistrations
    // and UnregisterAll look them up.
    return HostMainLoop::instance().registerEventHandler(handler, fd, mRegistrant);
}

tresult PLUGIN_API CEditorRunLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
    return HostMainLoop::instance().unregisterEventHandler(handler, mRegistrant);
}

tresult PLUGIN_API CEditorRunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    return HostMainLoop::instance().registerTimer(handler, milliseconds, mRegistrant);
}

tresult PLUGIN_API CEditorRunLoop::unregisterTimer(Linux::ITimerHandler* handler)
{
    return HostMainLoop::instance().unregisterTimer(handler, mRegistrant);
}

tresult PLUGIN_API CEditorRunLoop::queryInterface(const TUID iid, void** obj)
{
    // FUnknown and IRunLoop both return this same object; since no references are counted, its
    // lifetime is its owner's.
    QUERY_INTERFACE(iid, obj, FUnknown::iid, Linux::IRunLoop)
    QUERY_INTERFACE(iid, obj, Linux::IRunLoop::iid, Linux::IRunLoop)
    *obj = nullptr;
    return kNoInterface;
}

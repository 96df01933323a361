#include "CPlugFrame.h"

#include "AAX_IViewContainer.h"
#include "LogSource.h"

#include "hosting/mainloop.h"

#include <algorithm>

using namespace Steinberg;

CPlugFrame::~CPlugFrame()
{
    auto& loop = HostMainLoop::instance();
    for (auto* handler : mEventHandlers)
        loop.unregisterEventHandler(handler);
    for (auto* handler : mTimerHandlers)
        loop.unregisterTimer(handler);
}

tresult PLUGIN_API CPlugFrame::resizeView(IPlugView*, ViewRect* newSize)
{
    if (newSize == nullptr)
        return kInvalidArgument;
    const int32 width = newSize->right - newSize->left;
    const int32 height = newSize->bottom - newSize->top;
    CLog::Info("gui", "Plugin ask to resize width=", width, " height=", height);
    if (mContainer != nullptr)
        mContainer->SetViewSize(static_cast<float>(height), static_cast<float>(width));
    return kResultOk;
}

tresult PLUGIN_API CPlugFrame::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    const tresult result = HostMainLoop::instance().registerEventHandler(handler, fd);
    if (result == kResultTrue)
        mEventHandlers.push_back(handler);
    return result;
}

tresult PLUGIN_API CPlugFrame::unregisterEventHandler(Linux::IEventHandler* handler)
{
    std::erase(mEventHandlers, handler);
    return HostMainLoop::instance().unregisterEventHandler(handler);
}

tresult PLUGIN_API CPlugFrame::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    const tresult result = HostMainLoop::instance().registerTimer(handler, milliseconds);
    if (result == kResultTrue)
        mTimerHandlers.push_back(handler);
    return result;
}

tresult PLUGIN_API CPlugFrame::unregisterTimer(Linux::ITimerHandler* handler)
{
    std::erase(mTimerHandlers, handler);
    return HostMainLoop::instance().unregisterTimer(handler);
}

tresult PLUGIN_API CPlugFrame::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IPlugFrame)
    QUERY_INTERFACE(iid, obj, IPlugFrame::iid, IPlugFrame)
    QUERY_INTERFACE(iid, obj, Linux::IRunLoop::iid, Linux::IRunLoop)
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API CPlugFrame::addRef()
{
    return static_cast<uint32>(++mRefCount);
}

uint32 PLUGIN_API CPlugFrame::release()
{
    const int32 count = --mRefCount;
    if (count == 0)
        delete this;
    return static_cast<uint32>(count);
}

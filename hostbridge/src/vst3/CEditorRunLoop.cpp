#include "CEditorRunLoop.h"

#include "hosting/mainloop.h"

#include <dlfcn.h>

#include <algorithm>
#include <memory>

using namespace Steinberg;

namespace {

// They go with this library's static objects, after the main loop they serve on goes. Hosts make them
// before they load a module, so that the clean-up of a module still mapped at exit runs before they go.
std::vector<std::unique_ptr<CEditorRunLoop>>& RunLoops()
{
    HostMainLoop::instance();
    static std::vector<std::unique_ptr<CEditorRunLoop>> loops;
    return loops;
}

bool IsMapped(const std::string& moduleFile)
{
    void* handle = ::dlopen(moduleFile.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    ::dlclose(handle);
    return true;
}

// The loop's answer, after noting a registration it accepted.
template <typename Handler>
tresult Noted(std::vector<Handler*>& registered, Handler* handler, tresult result)
{
    if (result == kResultTrue)
        registered.push_back(handler);
    return result;
}

} // namespace

CEditorRunLoop& CEditorRunLoop::Acquire(const std::string& moduleFile)
{
    FreeUnreachable();
    auto& loops = RunLoops();
    auto found = std::find_if(loops.begin(), loops.end(),
                              [&](const auto& loop) { return loop->mModuleFile == moduleFile; });
    if (found == loops.end())
        found = loops.insert(loops.end(), std::make_unique<CEditorRunLoop>(moduleFile));
    ++(*found)->mHosts;
    return **found;
}

void CEditorRunLoop::Release(CEditorRunLoop& loop)
{
    if (--loop.mHosts == 0)
        loop.UnregisterAll();
    FreeUnreachable();
}

void CEditorRunLoop::FreeUnreachable()
{
    std::erase_if(RunLoops(), [](const auto& loop) { return loop->Unreachable(); });
}

bool CEditorRunLoop::Unreachable() const
{
    return mHosts == 0 && mOpenFrames == 0 && !IsMapped(mModuleFile);
}

CEditorRunLoop::~CEditorRunLoop()
{
    UnregisterAll();
}

void CEditorRunLoop::FrameClosed()
{
    if (--mOpenFrames == 0)
        UnregisterAll();
}

void CEditorRunLoop::UnregisterAll()
{
    auto& loop = HostMainLoop::instance();
    for (auto* handler : mEventHandlers)
        loop.unregisterEventHandler(handler);
    for (auto* handler : mTimerHandlers)
        loop.unregisterTimer(handler);
    mEventHandlers.clear();
    mTimerHandlers.clear();
}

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

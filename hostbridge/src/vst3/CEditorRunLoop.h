#pragma once

#include "pluginterfaces/gui/iplugview.h"

#include <string>
#include <utility>
#include <vector>

// The host's run loop as the plug-in frames offer it to the editors of one loaded module: descriptors and
// timers served on the host's main thread (HostMainLoop). Main thread only.
//
// Who owns it: an editor may keep the run loop it queried after its frame went and release it as late as
// the module's ModuleExit or unloading (the SDK's GUI library keeps the last one in a process-wide
// object, and uses it for every editor of the module); others query it again and again and never give
// it back. So it counts no references, and one run loop serves each module file: made before the first
// host loads the module, shared by every host of it, and freed only when no host holds the module, no
// frame offers it and the module is no longer mapped (or when this library's static objects go). What the
// module's editors left registered is unregistered when its last frame goes, when its last host goes,
// and when it is freed.
class CEditorRunLoop final : public Steinberg::Linux::IRunLoop {
public:
    // The run loop of the module file `moduleFile`, held for one more host, which acquires it before it
    // loads the module.
    static CEditorRunLoop& Acquire(const std::string& moduleFile);
    // A host gives back its hold once it has called ModuleExit and unloaded the module.
    static void Release(CEditorRunLoop& loop);

    // A frame that offers this run loop comes and goes.
    void FrameOpened() { ++mOpenFrames; }
    void FrameClosed();

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    explicit CEditorRunLoop(std::string moduleFile) : mModuleFile(std::move(moduleFile)) {}
    ~CEditorRunLoop();
    CEditorRunLoop(const CEditorRunLoop&) = delete;
    CEditorRunLoop& operator=(const CEditorRunLoop&) = delete;

private:
    // Frees the run loops whose module can no longer call them.
    static void FreeUnreachable();
    bool Unreachable() const;
    void UnregisterAll();

    const std::string mModuleFile;
    int mHosts = 0;
    int mOpenFrames = 0;
    std::vector<Steinberg::Linux::IEventHandler*> mEventHandlers;
    std::vector<Steinberg::Linux::ITimerHandler*> mTimerHandlers;
};

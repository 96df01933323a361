#pragma once

#include "hosting/mainloop.h"
#include "pluginterfaces/gui/iplugview.h"

class CModuleRunLoops;

// The host's run loop as one plug-in frame offers it to its editor: descriptors and timers served on the
// host's main thread (HostMainLoop). Each frame offers one of its own, so that an editor that tells the
// run loops of its frames apart (JUCE's keeps them in a set) never takes one editor's for another's.
// What is registered through it stays registered until the plug-in unregisters the handler: through this
// run loop, or through another of the same module that has no registration of that handler (a plug-in may
// keep one frame's run loop and use it for the editors after it); or until the module's clean-up (see
// CModuleRunLoops, which owns these and decides when they go). Counts no references. Main thread only.
class CEditorRunLoop final : public Steinberg::Linux::IRunLoop {
public:
    explicit CEditorRunLoop(const CModuleRunLoops& module) : mRegistrant{this, &module} {}
    ~CEditorRunLoop();
    CEditorRunLoop(const CEditorRunLoop&) = delete;
    CEditorRunLoop& operator=(const CEditorRunLoop&) = delete;

    bool HasRegistrations() const;
    void UnregisterAll();

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    const Steinberg::HostMainLoop::Registrant mRegistrant;
};

#pragma once

#include "pluginterfaces/gui/iplugview.h"

#include <vector>

// The host's run loop as a plug-in frame offers it to the editor: descriptors and timers served on the
// host's main thread. It is part of its frame and lives exactly as long: editors ask for it without
// giving it back, so it counts no references, and whatever an editor left registered is unregistered
// when it goes.
class CEditorRunLoop final : public Steinberg::Linux::IRunLoop {
public:
    CEditorRunLoop() = default;
    ~CEditorRunLoop();
    CEditorRunLoop(const CEditorRunLoop&) = delete;
    CEditorRunLoop& operator=(const CEditorRunLoop&) = delete;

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
    std::vector<Steinberg::Linux::IEventHandler*> mEventHandlers;
    std::vector<Steinberg::Linux::ITimerHandler*> mTimerHandlers;
};

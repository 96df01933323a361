#pragma once

#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <vector>

class AAX_IViewContainer;

// The frame of the hosted editor inside the AAX view container. It also offers the host's run loop, so
// that an editor on Linux serves its descriptors and timers on the host's main thread. Whatever the
// editor left registered is unregistered when the frame goes.
class CPlugFrame : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop {
public:
    explicit CPlugFrame(AAX_IViewContainer* container) : mContainer(container) {}
    CPlugFrame(const CPlugFrame&) = delete;
    CPlugFrame& operator=(const CPlugFrame&) = delete;

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

protected:
    virtual ~CPlugFrame();

private:
    std::atomic<Steinberg::int32> mRefCount{1};
    AAX_IViewContainer* mContainer;
    std::vector<Steinberg::Linux::IEventHandler*> mEventHandlers;
    std::vector<Steinberg::Linux::ITimerHandler*> mTimerHandlers;
};

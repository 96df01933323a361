#pragma once

#include "CModuleRunLoops.h"

#include "pluginterfaces/gui/iplugview.h"

#include <atomic>

class AAX_IViewContainer;

// The frame of the hosted editor inside the AAX view container. It also offers a run loop of its own, so
// that an editor on Linux serves its descriptors and timers on the host's main thread; the run loop is
// its module's, outlives the frame (see CModuleRunLoops) and is handed out without a reference of its own.
class CPlugFrame : public Steinberg::IPlugFrame {
public:
    CPlugFrame(AAX_IViewContainer* container, CModuleRunLoops& module);
    CPlugFrame(const CPlugFrame&) = delete;
    CPlugFrame& operator=(const CPlugFrame&) = delete;

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

protected:
    virtual ~CPlugFrame();

private:
    std::atomic<Steinberg::int32> mRefCount{1};
    AAX_IViewContainer* mContainer;
    CModuleRunLoops& mModule;
    CEditorRunLoop& mRunLoop;
};

#pragma once

#include "AAX.h"

class AAX_CEffectParameters;
class AAX_IViewContainer;

// The editor object of one effect instance. A plug-in derives from it; the host reaches it only through
// the library.
class AAX_CEffectGUI {
public:
    AAX_CEffectGUI();
    virtual ~AAX_CEffectGUI();
    AAX_CEffectGUI(const AAX_CEffectGUI&) = delete;
    AAX_CEffectGUI& operator=(const AAX_CEffectGUI&) = delete;

    // Once, when the GUI is joined to its effect-parameters object.
    virtual void CreateViewContents();
    // When the host hands over its view container, and when it takes it back.
    virtual void CreateViewContainer();
    virtual void DeleteViewContainer();
    // The editor's size; the base leaves the point as it is.
    virtual AAX_Result GetViewSize(AAX_Point* size) const;
    // Called periodically on the main thread while the GUI exists.
    virtual AAX_Result TimerWakeup();

    // The instance's effect-parameters object; null before Initialize.
    AAX_CEffectParameters* GetEffectParameters() const;
    // The host's view container; null while the host has given none.
    AAX_IViewContainer* GetViewContainer() const;

    // Called by the library: joins the instance's effect-parameters object, then CreateViewContents.
    AAX_Result Initialize(AAX_CEffectParameters* effectParameters);
    // Takes back the container held (DeleteViewContainer); then a new one is kept and CreateViewContainer runs.
    AAX_Result SetViewContainer(AAX_IViewContainer* container);

private:
    AAX_CEffectParameters* mEffectParameters = nullptr;
    AAX_IViewContainer* mViewContainer = nullptr;
};

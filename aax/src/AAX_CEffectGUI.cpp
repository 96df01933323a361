/*
 * Base of a plug-in's GUI. The host's wrapper gives it the effect's parameters through Initialize
 * and a view container through SetViewContainer, and the overridable hooks run at those two
 * points. Each instance counts itself as live, so the library is not unloaded while it exists.
 */
#include "AAX_CEffectGUI.h"

#include "LiveObjects.h"

AAX_CEffectGUI::AAX_CEffectGUI()
{
    AAX_LiveObjects::Created();
}

AAX_CEffectGUI::~AAX_CEffectGUI()
{
    AAX_LiveObjects::Destroyed();
}

void AAX_CEffectGUI::CreateViewContents() {}

void AAX_CEffectGUI::CreateViewContainer() {}

void AAX_CEffectGUI::DeleteViewContainer() {}

AAX_Result AAX_CEffectGUI::GetViewSize(AAX_Point*) const
{
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::TimerWakeup()
{
    return AAX_SUCCESS;
}

AAX_CEffectParameters* AAX_CEffectGUI::GetEffectParameters() const
{
    return mEffectParameters;
}

AAX_IViewContainer* AAX_CEffectGUI::GetViewContainer() const
{
    return mViewContainer;
}

AAX_Result AAX_CEffectGUI::Initialize(AAX_CEffectParameters* effectParameters)
{
    mEffectParameters = effectParameters;
    // Runs after mEffectParameters is set, so views built here can already reach the parameters.
    CreateViewContents();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::SetViewContainer(AAX_IViewContainer* container)
{
    // A container given while another is held replaces it: the old one is taken back first.
    if (mViewContainer != nullptr) {
        DeleteViewContainer();
        mViewContainer = nullptr;
    }
    if (container != nullptr) {
        mViewContainer = container;
        CreateViewContainer();
    }
    return AAX_SUCCESS;
}

/*
 * Passes the AAX editor callbacks on to the hosted plug-in's fake host. CreateViewContainer
 * fetches that host from the instance's HostBridge_Parameters and opens the plug-in's editor in
 * the view container; later callbacks reuse the pointer and do nothing while it is null. Each
 * callback body runs inside HostBridge::Guarded, and GetViewSize and TimerWakeup report success
 * whatever the guarded body gives.
 */
#include "CWrapperGUI.h"

#include "CLog.h"
#include "HostBridge_Guard.h"
#include "HostBridge_Parameters.h"

AAX_CEffectGUI* CWrapperGUI::Create()
{
    CLog::Debug("gui", "create gui aax callback");
    // A failed allocation gives null instead of letting an exception reach the AAX host.
    try {
        return new CWrapperGUI();
    } catch (...) {
        return nullptr;
    }
}

CWrapperGUI::CWrapperGUI()
{
    CLog::Debug("gui", "CWrapperGUI::CTOR");
}

CWrapperGUI::~CWrapperGUI()
{
    // Logging is wrapped so that the destructor lets no exception out.
    try {
        CLog::Debug("gui", "CWrapperGUI::DTOR");
    } catch (...) {
    }
    mFakeHost = nullptr;
}

void CWrapperGUI::CreateViewContainer()
{
    HostBridge::Guarded("gui", "CreateViewContainer", [this]() -> AAX_Result {
        CLog::Debug("gui", "CWrapperGUI::CreateViewContainer");
        // dynamic_cast gives null when the effect parameters are no HostBridge_Parameters, which
        // leaves no host and opens no editor.
        auto* parameters = dynamic_cast<HostBridge_Parameters*>(GetEffectParameters());
        mFakeHost = parameters != nullptr ? parameters->GetFakeHost() : nullptr;
        if (mFakeHost != nullptr)
            mFakeHost->CreateGUI(GetViewContainer());
        return AAX_SUCCESS;
    });
}

void CWrapperGUI::CreateViewContents()
{
    CLog::Debug("gui", "CWrapperGUI::CreateViewContents");
}

void CWrapperGUI::DeleteViewContainer()
{
    HostBridge::Guarded("gui", "DeleteViewContainer", [this]() -> AAX_Result {
        CLog::Debug("gui", "CWrapperGUI::DeleteViewContainer");
        if (mFakeHost != nullptr)
            mFakeHost->CloseEditor();
        return AAX_SUCCESS;
    });
}

AAX_Result CWrapperGUI::GetViewSize(AAX_Point* size) const
{
    HostBridge::Guarded("gui", "GetViewSize", [&]() -> AAX_Result {
        CLog::Debug("gui", "CWrapperGUI::GetViewSize");
        // A null size is left alone; otherwise the host writes the editor's width and height into
        // horz and vert.
        if (mFakeHost != nullptr && size != nullptr)
            mFakeHost->GetViewSize(&size->horz, &size->vert);
        return AAX_SUCCESS;
    });
    return AAX_SUCCESS;
}

AAX_Result CWrapperGUI::TimerWakeup()
{
    HostBridge::Guarded("gui", "TimerWakeup", [this]() -> AAX_Result {
        if (mFakeHost != nullptr)
            mFakeHost->TimerWakeup();
        return AAX_SUCCESS;
    });
    return AAX_SUCCESS;
}

#pragma once

#include "AAX_CEffectGUI.h"

class IFakeHost;

// The effect's editor object: it draws nothing itself but lets the hosted plug-in open its editor in the
// AAX host's view container. It borrows the host from the instance's HostBridge_Parameters.
class CWrapperGUI : public AAX_CEffectGUI {
public:
    static AAX_CEffectGUI* Create();

    CWrapperGUI();
    ~CWrapperGUI() override;

    AAX_Result GetViewSize(AAX_Point* size) const override;
    AAX_Result TimerWakeup() override;
    void CreateViewContents() override;
    void CreateViewContainer() override;
    void DeleteViewContainer() override;

private:
    IFakeHost* mFakeHost = nullptr; // not owned
};

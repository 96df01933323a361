#pragma once

#include "EventSource.h"
#include "Events.h"
#include "UpdateManager.h"
#include "UpdaterPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace Vantrel::Updater {

// The updater's status window and the driver of the update engine for one product: it checks the
// product, downloads its latest installer, installs it silently and ends the application, asking for
// the product to be started again after a completed install.
class UpdaterWindow : public juce::DocumentWindow,
                      public IEventListener<UpdateManager::ProductChangedEvent>,
                      private juce::Timer {
public:
    UpdaterWindow(const std::string& sku, const std::string& server);
    ~UpdaterWindow() override;

    void closeButtonPressed() override;
    // Starts the update and shows the window; false, with the window hidden, when the update cannot
    // start.
    virtual bool BeginUpdate();
    virtual void StopListening();
    void OnEvent(const UpdateManager::ProductChangedEvent& event) override;

    bool IsRelaunchRequested() const { return mRelaunch; }

private:
    // Never shown; kept as the toolkit application's secondary window.
    class SecondaryWindow : public juce::DocumentWindow {
    public:
        SecondaryWindow();
        void closeButtonPressed() override;
    };

    void timerCallback() override;
    void OnLaunchInstaller();
    void OnQuit();
    UpdateManager::ProductData& Product();
    void ShowFailure();
    void ShowProductMissing();

    UpdaterPanel mPanel;
    SecondaryWindow mLogWindow;
    UpdateManager::UpdateManager mUpdateManager;
    bool mFinished = false;
    UpdateManager::ProductKey mProductKey;
    bool mRelaunch = false;
    bool mInstallStarted = false;
    bool mInstallCompleted = false;
    int32_t mRetries = 0;
};

} // namespace Vantrel::Updater

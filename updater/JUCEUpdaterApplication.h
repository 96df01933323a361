#pragma once

#include "MessageWindowReader.h"
#include "UpdaterLookAndFeel.h"
#include "UpdaterWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

namespace Vantrel::Updater {

// What the application leaves for the program's end: the product to start again, when an install
// completed. Written on the message thread, read after the message loop has ended.
struct Relaunch {
    static inline std::vector<std::string> arguments;
    static inline bool requested = false;
};

class JUCEUpdaterApplication : public juce::JUCEApplication {
public:
    ~JUCEUpdaterApplication() override;

    const juce::String getApplicationName() override { return "Updater"; }
    const juce::String getApplicationVersion() override { return "1.1.9.1012"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String&) override {}

private:
    void QuitWithFailure();

    std::unique_ptr<UpdaterWindow> mWindow;
    std::unique_ptr<UpdaterLookAndFeel> mLookAndFeel;
    std::unique_ptr<MessageWindowReader> mMessageWindow;
};

juce::JUCEApplicationBase* CreateUpdaterApplication();

} // namespace Vantrel::Updater

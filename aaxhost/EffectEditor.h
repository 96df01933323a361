#pragma once

#include "AAX_IViewContainer.h"
#include "EffectInstance.h"

#include <string>

struct _XDisplay;

namespace Vantrel::AAXHost {

// The editor of one effect instance, inside a top-level X11 window of the host's own that serves as
// the view container. Main thread only.
class EffectEditor : public AAX_IViewContainer {
public:
    explicit EffectEditor(EffectInstance& instance);
    ~EffectEditor() override;
    EffectEditor(const EffectEditor&) = delete;
    EffectEditor& operator=(const EffectEditor&) = delete;

    // Opens the display and the window, creates the effect's GUI object and hands it the container.
    bool Open(std::string& error);
    // Passes the GUI timer on and handles the window's events.
    void Idle();
    // Takes the container back from the GUI and ends it, then closes the window.
    void Close();

    AAX_Point ViewSize();
    // The window's current size in pixels.
    bool WindowSize(int& width, int& height) const;
    unsigned long Window() const { return mWindow; }

    int32_t GetType() override;
    void* GetPtr() override;
    AAX_Result SetViewSize(float vertical, float horizontal) override;

private:
    EffectInstance& mInstance;
    ::_XDisplay* mDisplay = nullptr;
    unsigned long mWindow = 0;
    AAX_IACFEffectGUI* mGUI = nullptr;
};

// X errors on the host's display are logged on standard error and otherwise ignored, so that a plug-in's
// editor cannot end the process through Xlib's default handler.
void InstallXErrorHandler();

} // namespace Vantrel::AAXHost

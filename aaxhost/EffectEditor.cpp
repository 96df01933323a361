/*
 * Hosts an effect's editor in a plain Xlib window. Open connects to the default display, creates,
 * redirects and maps a window, then asks the effect's class factory for a GUI object, initializes
 * it with the instance's parameters and hands it this object as the view container. Idle must then
 * be called regularly to drive the GUI timer and drain X events. Close undoes Open in reverse
 * order and also copes with a partly opened editor, which is why each failure path in Open calls
 * it.
 */
#include "EffectEditor.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>

#include <cstdio>
#include <mutex>

namespace Vantrel::AAXHost {

namespace {

int LogXError(Display*, XErrorEvent* event)
{
    std::fprintf(stderr, "aaxhost: X error %d (request %d.%d) ignored\n", int(event->error_code),
                 int(event->request_code), int(event->minor_code));
    // The error is only logged and the process carries on; Xlib's default handler would exit
    // instead.
    return 0;
}

constexpr unsigned kInitialWidth = 400;
constexpr unsigned kInitialHeight = 300;
// The largest side, in pixels, that SetViewSize accepts.
constexpr float kMaxViewSide = 16384.0f;

} // namespace

void InstallXErrorHandler()
{
    static std::once_flag installed;
    // call_once means repeated Open calls, on any editor, install the handler only once.
    std::call_once(installed, [] { XSetErrorHandler(LogXError); });
}

EffectEditor::EffectEditor(EffectInstance& instance) : mInstance(instance) {}

EffectEditor::~EffectEditor()
{
    Close();
}

bool EffectEditor::Open(std::string& error)
{
    InstallXErrorHandler();
    // A null name picks the display named by the DISPLAY environment variable.
    mDisplay = XOpenDisplay(nullptr);
    if (mDisplay == nullptr) {
        error = "no X display";
        return false;
    }
    const int screen = DefaultScreen(mDisplay);
    mWindow = XCreateSimpleWindow(mDisplay, RootWindow(mDisplay, screen), 0, 0, kInitialWidth, kInitialHeight, 0,
                                  BlackPixel(mDisplay, screen), BlackPixel(mDisplay, screen));
    XStoreName(mDisplay, mWindow, "aaxhost");
    // Off screen, so that the window keeps all its contents (and its screenshot shows them) while other
    // windows on the display cover it: without a window manager nothing else keeps them.
    XCompositeRedirectWindow(mDisplay, mWindow, CompositeRedirectAutomatic);
    XMapWindow(mDisplay, mWindow);
    // Waits until the server has processed the requests, so the window exists before its id
    // reaches the GUI through GetPtr.
    XSync(mDisplay, False);

    AAX_IACFClassFactory* factory = mInstance.Library()->ClassFactory(mInstance.EffectID());
    // Close here destroys the window and display just created, leaving the editor as it was before
    // Open.
    if (factory == nullptr || factory->CreateEffectGUI(&mGUI) != AAX_SUCCESS || mGUI == nullptr) {
        error = "the effect has no GUI";
        Close();
        return false;
    }
    if (const AAX_Result result = mGUI->Initialize(&mInstance.Parameters()); result != AAX_SUCCESS) {
        error = "the GUI's Initialize answered " + std::to_string(result);
        Close();
        return false;
    }
    // The GUI gets the container only after Initialize succeeds; through GetPtr it then reaches
    // the window id.
    mGUI->SetViewContainer(this);
    XSync(mDisplay, False);
    return true;
}

void EffectEditor::Idle()
{
    if (mGUI != nullptr)
        mGUI->TimerWakeup();
    if (mDisplay == nullptr)
        return;
    // Pending events are read and dropped, so the connection's queue does not build up while the
    // GUI runs.
    while (XPending(mDisplay) > 0) {
        XEvent event;
        XNextEvent(mDisplay, &event);
    }
}

void EffectEditor::Close()
{
    if (mGUI != nullptr) {
        // The container is withdrawn before the GUI is released, and the window is destroyed only
        // after both.
        mGUI->SetViewContainer(nullptr);
        mGUI->Release();
        mGUI = nullptr;
    }
    if (mDisplay != nullptr) {
        if (mWindow != 0)
            XDestroyWindow(mDisplay, mWindow);
        XCloseDisplay(mDisplay);
    }
    // The reset sits outside the branches, so a second Close, such as the one in the destructor,
    // does nothing.
    mDisplay = nullptr;
    mWindow = 0;
}

AAX_Point EffectEditor::ViewSize()
{
    AAX_Point size;
    if (mGUI != nullptr)
        mGUI->GetViewSize(&size);
    return size;
}

bool EffectEditor::WindowSize(int& width, int& height) const
{
    if (mDisplay == nullptr)
        return false;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(mDisplay, mWindow, &attributes) == 0)
        return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

int32_t EffectEditor::GetType()
{
    return AAX_eViewContainer_Type_X11Window;
}

void* EffectEditor::GetPtr()
{
    // The X window id is an integer and travels through the void pointer as a value, not as an
    // address.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(mWindow));
}

AAX_Result EffectEditor::SetViewSize(float vertical, float horizontal)
{
    if (mDisplay == nullptr)
        return AAX_ERROR_NOT_INITIALIZED;
    // A negated range check, so a NaN fails every comparison and is refused; sizes such as 0.5 or
    // 20000 are refused too.
    if (!(vertical >= 1.0f && vertical <= kMaxViewSide && horizontal >= 1.0f && horizontal <= kMaxViewSide))
        return AAX_ERROR_INVALID_ARGUMENT;
    // AAX passes the height first, while XResizeWindow takes the width first, hence the swapped
    // order.
    XResizeWindow(mDisplay, mWindow, static_cast<unsigned>(horizontal), static_cast<unsigned>(vertical));
    XSync(mDisplay, False);
    return AAX_SUCCESS;
}

} // namespace Vantrel::AAXHost

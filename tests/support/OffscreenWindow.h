#pragma once

// A top-level window for a GUI test, with contents of its own.
#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>

namespace Vantrel::Testing {

// Test programs share one display, and their windows overlap. Without a window manager nothing keeps
// the covered part of a window: what is drawn there is lost and reading the window returns another
// program's pixels. A window redirected off screen keeps all of its own contents and its children's.
inline Window CreateOffscreenWindow(Display* display, unsigned width, unsigned height)
{
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0, 0);
    XCompositeRedirectWindow(display, window, CompositeRedirectAutomatic);
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

} // namespace Vantrel::Testing

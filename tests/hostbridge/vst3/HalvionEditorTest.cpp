// Halvion V3's JUCE editor in an X11 window of ours, on the host's run loop: it opens, paints, edits and
// closes, all on the host's main thread, also when it is opened again. Saves a screenshot of the window
// as halvion-editor.ppm in the working folder.
#include "HalvionSession.h"
#include "RecordingViewContainer.h"

#include "hosting/mainloop.h"
#include "support/LogTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// After gtest: Xlib's macros clash with its names.
#include "support/OffscreenWindow.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <thread>

namespace {

// Without a window manager some requests fail; Xlib's default handler would end the process.
int LogXError(Display*, XErrorEvent* error)
{
    std::fprintf(stderr, "X error %d (request %d) ignored\n", error->error_code, error->request_code);
    return 0;
}

// The only window inside `parent`: the editor's own.
Window OnlyChild(Display* display, Window parent)
{
    Window root = 0;
    Window parentOfParent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display, parent, &root, &parentOfParent, &children, &count);
    const Window child = count == 1 ? children[0] : 0;
    if (children != nullptr)
        XFree(children);
    return child;
}

// A left-button drag in `window` from (x, y) upwards by `distance` pixels, as the server would deliver
// it to the window's owner.
void SendUpwardDrag(Display* display, Window window, int x, int y, int distance)
{
    auto send = [&](int type, long mask, int atY, unsigned state) {
        XEvent event{};
        event.type = type;
        // Button and motion events share these fields' layout.
        event.xbutton.window = window;
        event.xbutton.x = x;
        event.xbutton.y = atY;
        event.xbutton.state = state;
        event.xbutton.button = type == MotionNotify ? 0 : Button1;
        event.xbutton.same_screen = True;
        XSendEvent(display, window, False, mask, &event);
    };
    send(ButtonPress, ButtonPressMask, y, 0);
    for (int step = 5; step <= distance; step += 5)
        send(MotionNotify, PointerMotionMask | ButtonMotionMask, y - step, Button1Mask);
    send(ButtonRelease, ButtonReleaseMask, y - distance, Button1Mask);
    XFlush(display);
}

// A live display keeps sending events. JUCE reads its connection only when the descriptor turns readable,
// so events that one of its own X calls pulled in meanwhile wait in Xlib's queue until the next one comes:
// a harmless message to the editor's window stands in for that traffic while the test waits.
void SendHarmlessEvent(Display* display, Window window)
{
    XEvent event{};
    event.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.format = 32;
    event.xclient.message_type = XInternAtom(display, "VANTREL_TEST_TRAFFIC", False);
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

void SaveScreenshot(XImage& image, int width, int height, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << ' ' << height << "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(&image, x, y);
            const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8), static_cast<char>(pixel)};
            out.write(rgb, 3);
        }
}

// The colours of the window's pixels on a 4-pixel grid.
std::set<unsigned long> Colours(XImage& image, int width, int height)
{
    std::set<unsigned long> colours;
    for (int y = 0; y < height; y += 4)
        for (int x = 0; x < width; x += 4)
            colours.insert(XGetPixel(&image, x, y) & 0xFFFFFF);
    return colours;
}

// The painting, the edits and the sizes of an editor all come on the host's main thread, through the run
// loop that the AAX GUI's timer drives.
void Serve(HalvionSession& session)
{
    session.host->TimerWakeup();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void OpenEditor(HalvionSession& session, RecordingViewContainer& container)
{
    session.host->CreateGUI(&container);
    EXPECT_TRUE(Steinberg::HostMainLoop::instance().servesDescriptors()) << "the editor registered with our run loop";
    float width = 0;
    float height = 0;
    session.host->GetViewSize(&width, &height);
    EXPECT_EQ(width, 480.0f);
    EXPECT_EQ(height, 200.0f);
}

// Waits until the editor in `window` has painted; saves a screenshot unless `screenshot` is empty.
void WaitUntilPainted(HalvionSession& session, Display* display, Window window, const std::string& screenshot)
{
    std::set<unsigned long> colours;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (colours.size() < 3 && std::chrono::steady_clock::now() < end) {
        Serve(session);
        XImage* image = XGetImage(display, window, 0, 0, 480, 200, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        colours = Colours(*image, 480, 200);
        if (colours.size() >= 3 && !screenshot.empty())
            SaveScreenshot(*image, 480, 200, screenshot);
        XDestroyImage(image);
    }
    EXPECT_GE(colours.size(), 3u) << "the editor painted its panel, title and controls";
    EXPECT_EQ(colours.count(0x20242c), 1u) << "the editor's background colour";
}

// A drag on the first control (gain, id 0) makes the editor in `window` edit its parameter: touch, set
// (unless an earlier drag left it at its top) and release.
void DragFirstControl(HalvionSession& session, Display* display, Window window, const RecordingViewContainer& container)
{
    const auto mainThread = std::this_thread::get_id();
    const Window editor = OnlyChild(display, window);
    ASSERT_NE(editor, 0u) << "the editor's window inside ours";
    const auto& edits = session.owner.edits;
    const size_t before = edits.size();
    auto released = [&] { return edits.size() > before && edits.back().what + edits.back().id == "release0"; };
    SendUpwardDrag(display, editor, 67, 110, 60);
    const auto editEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!released() && std::chrono::steady_clock::now() < editEnd) {
        Serve(session);
        SendHarmlessEvent(display, editor);
    }
    ASSERT_TRUE(released()) << "the dragged control was released";
    EXPECT_EQ(edits[before].what + edits[before].id, "touch0");
    EXPECT_EQ(session.owner.editThreads, std::set{mainThread}) << "every edit came on the host's main thread";
    for (const auto& thread : container.sizeThreads)
        EXPECT_EQ(thread, mainThread) << "every size came on the host's main thread";
}

bool SetFirstControl(const HalvionSession& session)
{
    return std::any_of(session.owner.edits.begin(), session.owner.edits.end(),
                       [](const auto& edit) { return edit.what + edit.id == "set0"; });
}

RecordingViewContainer ContainerOf(Window window)
{
    return RecordingViewContainer(AAX_eViewContainer_Type_X11Window, reinterpret_cast<void*>(static_cast<uintptr_t>(window)));
}

void OpenPaintEditAndClose(HalvionSession& session, Display* display, Window window, const std::string& screenshot)
{
    RecordingViewContainer container = ContainerOf(window);
    OpenEditor(session, container);
    WaitUntilPainted(session, display, window, screenshot);
    DragFirstControl(session, display, window, container);
    EXPECT_NO_THROW(session.host->CloseEditor());
    EXPECT_FALSE(Steinberg::HostMainLoop::instance().servesDescriptors()) << "the editor left nothing on our run loop";
}

class HalvionEditor : public testing::Test {
protected:
    void SetUp() override
    {
        Vantrel::Testing::FreshEngine(folder, "fakehost debug\ngui debug\n");
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X display";
        XSetErrorHandler(LogXError);
        window = Vantrel::Testing::CreateOffscreenWindow(display, 480, 200);
    }
    void TearDown() override
    {
        if (display != nullptr) {
            XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
        Vantrel::Testing::EndEngine();
        EXPECT_EQ(output.Text().find("assert fail"), std::string::npos) << "the view's last reference went at closing";
    }

    Vantrel::Testing::CapturedOutput output;
    Vantrel::Testing::TempFolder folder;
    Display* display = nullptr;
    Window window = 0;
};

TEST_F(HalvionEditor, OpensInOurWindowPaintsEditsAndClosesOnTheMainThread)
{
    HalvionSession session;
    OpenPaintEditAndClose(session, display, window, "halvion-editor.ppm");
    EXPECT_TRUE(SetFirstControl(session)) << "the drag set the control's value";
}

// Two instances with their editors open at once: when one closes, whichever it is, the other is still
// served, paints and takes a drag.
TEST_F(HalvionEditor, TheEditorStillOpenStaysServedWhicheverOfTwoClosesFirst)
{
    const Window secondWindow = Vantrel::Testing::CreateOffscreenWindow(display, 480, 200);
    for (const bool firstClosesFirst : {true, false}) {
        SCOPED_TRACE(firstClosesFirst ? "the first closes first" : "the second closes first");
        HalvionSession first;
        HalvionSession second;
        RecordingViewContainer firstContainer = ContainerOf(window);
        RecordingViewContainer secondContainer = ContainerOf(secondWindow);
        OpenEditor(first, firstContainer);
        OpenEditor(second, secondContainer);
        WaitUntilPainted(first, display, window, "");
        WaitUntilPainted(second, display, secondWindow, "");

        HalvionSession& open = firstClosesFirst ? second : first;
        EXPECT_NO_THROW((firstClosesFirst ? first : second).host->CloseEditor());
        EXPECT_TRUE(Steinberg::HostMainLoop::instance().servesDescriptors()) << "the open editor is still served";
        const Window openWindow = firstClosesFirst ? secondWindow : window;
        DragFirstControl(open, display, openWindow, firstClosesFirst ? secondContainer : firstContainer);
        EXPECT_TRUE(SetFirstControl(open)) << "the drag set the open instance's control";
        EXPECT_NO_THROW(open.host->CloseEditor());
        EXPECT_FALSE(Steinberg::HostMainLoop::instance().servesDescriptors())
            << "the editors left nothing on our run loop";
    }
    XDestroyWindow(display, secondWindow);
}

// JUCE asks for the run loop at each attach and removal and never gives it back: opening the editor again
// and again still serves it on the main thread, and leaks nothing (the address sanitizer build checks).
TEST_F(HalvionEditor, OpensAndClosesAgainOnTheMainThread)
{
    HalvionSession session;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        OpenPaintEditAndClose(session, display, window, "");
    }
}

} // namespace

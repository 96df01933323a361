// Halvion V3's JUCE editor in an X11 window of ours, on the host's run loop: it opens, paints and closes.
// Saves a screenshot of the window as halvion-editor.ppm in the working folder.
#include "HalvionSession.h"
#include "RecordingViewContainer.h"

#include "support/LogTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

TEST(HalvionEditor, OpensInOurWindowPaintsAndCloses)
{
    using namespace Vantrel::Testing;
    CapturedOutput output;
    TempFolder folder;
    FreshEngine(folder, "fakehost debug\ngui debug\n");
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no X display";
    XSetErrorHandler(LogXError);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 480, 200, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    {
        HalvionSession session;
        RecordingViewContainer container(AAX_eViewContainer_Type_X11Window,
                                         reinterpret_cast<void*>(static_cast<uintptr_t>(window)));
        session.host->CreateGUI(&container);
        float width = 0;
        float height = 0;
        session.host->GetViewSize(&width, &height);
        EXPECT_EQ(width, 480.0f);
        EXPECT_EQ(height, 200.0f);

        // The editor paints on the host's run loop, which the AAX GUI's timer drives.
        std::set<unsigned long> colours;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (colours.size() < 3 && std::chrono::steady_clock::now() < end) {
            session.host->TimerWakeup();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            XImage* image = XGetImage(display, window, 0, 0, 480, 200, AllPlanes, ZPixmap);
            ASSERT_NE(image, nullptr);
            colours.clear();
            for (int y = 0; y < 200; y += 4)
                for (int x = 0; x < 480; x += 4)
                    colours.insert(XGetPixel(image, x, y) & 0xFFFFFF);
            if (colours.size() >= 3)
                SaveScreenshot(*image, 480, 200, "halvion-editor.ppm");
            XDestroyImage(image);
        }
        EXPECT_GE(colours.size(), 3u) << "the editor painted its panel, title and controls";
        EXPECT_EQ(colours.count(0x20242c), 1u) << "the editor's background colour";
        EXPECT_NO_THROW(session.host->CloseEditor());
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    EndEngine();
    EXPECT_EQ(output.Text().find("assert fail"), std::string::npos) << "the view's last reference went at closing";
}

} // namespace

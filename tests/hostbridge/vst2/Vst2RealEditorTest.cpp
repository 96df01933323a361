// The editors of Kars, Nekobi and the sample instrument inside an X11 parent window, as the AAX view
// gives one.
#include "CFakeHostVST2.h"
#include "Vst2TestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
// After gtest: Xlib's macros clash with its names.
#include "support/OffscreenWindow.h"

#include <chrono>
#include <thread>

namespace {

using namespace Vantrel::Testing;

// Xlib's default handler ends the process; a bare virtual display without a window manager makes
// plug-in editors draw errors that do no harm.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

struct RealEditor {
    std::string path;
    float width;  // 0: the effect has no editor
    float height;
};

class Vst2RealEditor : public testing::TestWithParam<RealEditor> {
protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X display " << (getenv("DISPLAY") ? getenv("DISPLAY") : "(unset)");
        XSetErrorHandler(&IgnoreXError);
        parent = CreateOffscreenWindow(display, 800, 600);
    }
    void TearDown() override
    {
        if (display == nullptr)
            return;
        XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }

    Display* display = nullptr;
    Window parent = 0;
};

TEST_P(Vst2RealEditor, OpensInTheParentWindowTakesItsSizeAndCloses)
{
    LogCapture log("");
    RecordingOwner owner;
    auto host = std::make_unique<CFakeHostVST2>(&owner, GetParam().path);
    ASSERT_FALSE(host->GetVendorString().empty()) << "install the Debian package dpf-plugins-vst";
    host->Init();
    FakeViewContainer container(parent);
    host->CreateGUI(&container);
    for (int tick = 0; tick < 10; ++tick) {
        host->TimerWakeup();
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    float width = 0.0f, height = 0.0f;
    host->GetViewSize(&width, &height);
    EXPECT_EQ(width, GetParam().width);
    EXPECT_EQ(height, GetParam().height);
    Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, parent, &root, &parentOfParent, &children, &count);
    if (children != nullptr)
        XFree(children);
    if (GetParam().width > 0.0f) {
        EXPECT_EQ(container.sizes, (std::vector<std::pair<float, float>>{{height, width}}));
        EXPECT_EQ(count, 1u);  // the editor, a child of the parent window
    } else {
        EXPECT_TRUE(container.sizes.empty());
        EXPECT_EQ(count, 0u);
    }

    host->CloseEditor();
    XSync(display, False);
    host->Quit();
    host.reset();
}

const std::string kDpfFolder = VST2_REAL_PLUGIN_FOLDER;

INSTANTIATE_TEST_SUITE_P(Plugins, Vst2RealEditor,
                         testing::Values(RealEditor{kDpfFolder + "/Kars-vst.so", 0.0f, 0.0f},  // Kars offers no editor
                                         RealEditor{kDpfFolder + "/Nekobi-vst.so", 636.0f, 108.0f},
                                         RealEditor{HALVION_VST2_SAMPLE, 400.0f, 300.0f}),
                         [](const auto& info) {
                             const std::string& path = info.param.path;
                             return path.find("Kars") != std::string::npos     ? "Kars"
                                    : path.find("Nekobi") != std::string::npos ? "Nekobi"
                                                                               : "HalvionV3";
                         });

} // namespace

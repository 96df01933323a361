// The test host's editor: a real X11 window as the view container, with the test effect's editor inside.
#include "AAXHostTestSupport.h"
#include "EffectEditor.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

namespace {

using AAXTesting::TestEffectHost;
using Vantrel::AAXHost::EffectEditor;

// Keeps one connection to the display for the whole program: a virtual display resets when its last
// client leaves, and a test that connects just then would find no display.
class DisplayConnection : public ::testing::Environment {
public:
    void SetUp() override { mDisplay = XOpenDisplay(nullptr); }
    void TearDown() override
    {
        if (mDisplay != nullptr)
            XCloseDisplay(mDisplay);
    }

private:
    Display* mDisplay = nullptr;
};
const auto* const gDisplayConnection = ::testing::AddGlobalTestEnvironment(new DisplayConnection);

// The windows inside `window`, seen through a display connection of the test's own.
int ChildWindowCount(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return -1;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    const Status status = XQueryTree(display, window, &root, &parent, &children, &count);
    if (children != nullptr)
        XFree(children);
    XCloseDisplay(display);
    return status != 0 ? int(count) : -1;
}

TEST(AAXHostEditorTest, EffectEditorOpensInsideTheHostWindowAndSizesIt)
{
    TestEffectHost host;
    auto instance = host.NewInstance();
    ASSERT_TRUE(instance);
    EffectEditor editor(*instance);
    std::string error;
    ASSERT_TRUE(editor.Open(error)) << error;
    ASSERT_NE(editor.Window(), 0u);
    EXPECT_EQ(ChildWindowCount(editor.Window()), 1) << "the effect's editor window";

    int width = 0;
    int height = 0;
    ASSERT_TRUE(editor.WindowSize(width, height));
    EXPECT_EQ(width, TestGain::kViewWidth) << "the effect sized the view";
    EXPECT_EQ(height, TestGain::kViewHeight);
    const AAX_Point size = editor.ViewSize();
    EXPECT_EQ(size.horz, float(TestGain::kViewWidth));
    EXPECT_EQ(size.vert, float(TestGain::kViewHeight));
    editor.Idle();

    EXPECT_EQ(editor.SetViewSize(0.0f, 100.0f), AAX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(editor.SetViewSize(100.0f, 1e9f), AAX_ERROR_INVALID_ARGUMENT);

    const unsigned long window = editor.Window();
    editor.Close();
    EXPECT_EQ(ChildWindowCount(window), -1) << "the host window is gone with the editor";
    EXPECT_EQ(editor.ViewSize().horz, 0.0f);
}

TEST(AAXHostEditorTest, XErrorsAreLoggedNotFatal)
{
    Vantrel::AAXHost::InstallXErrorHandler();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XDestroyWindow(display, 0x7ffffff0); // no such window: BadWindow
    XSync(display, False);
    XCloseDisplay(display);
    SUCCEED() << "the process is still here";
}

} // namespace

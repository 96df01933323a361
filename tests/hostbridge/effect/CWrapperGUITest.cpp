// The effect GUI over a scripted hosted plug-in: the editor opens in the view container, reports its size,
// gets the timer and closes; without a host the view stays empty.
#include "ScriptedFakeHost.h"

#include "AAX_IViewContainer.h"
#include "CWrapperGUI.h"

#include <gtest/gtest.h>

namespace {

using namespace HostBridgeTesting;

// A container with no native window pointer that accepts any size. This is enough for CWrapperGUI
// to ask the hosted plug-in for its editor.
class NullViewContainer : public AAX_IViewContainer {
public:
    int32_t GetType() override { return AAX_eViewContainer_Type_X11Window; }
    void* GetPtr() override { return nullptr; }
    AAX_Result SetViewSize(float, float) override { return AAX_SUCCESS; }
};

TEST(CWrapperGUI, OpensSizesIdlesAndClosesTheHostedEditor)
{
    HostCounts counts;
    TestParameters parameters(counts);
    CWrapperGUI gui;
    ASSERT_EQ(gui.Initialize(&parameters), AAX_SUCCESS);

    // Seeded with values the GUI must leave alone while no editor is open.
    AAX_Point size{11.0f, 22.0f};
    EXPECT_EQ(gui.GetViewSize(&size), AAX_SUCCESS);
    EXPECT_EQ(gui.TimerWakeup(), AAX_SUCCESS);
    // The point holds vert before horz, so the first initializer, 11, is the vertical value.
    EXPECT_EQ(size.vert, 11.0f) << "no editor yet: the point is left as it was";
    EXPECT_EQ(size.horz, 22.0f);
    EXPECT_TRUE(parameters.Host()->calls.empty());

    NullViewContainer container;
    gui.SetViewContainer(&container);
    EXPECT_EQ(gui.GetViewSize(&size), AAX_SUCCESS);
    // 640 by 480 is the size the scripted host's editor reports.
    EXPECT_EQ(size.horz, 640.0f) << "width";
    EXPECT_EQ(size.vert, 480.0f) << "height";
    gui.TimerWakeup();
    gui.SetViewContainer(nullptr);
    // Clearing the container made the GUI close the editor, yet the timer call still reaches the
    // host.
    gui.TimerWakeup(); // the host stays borrowed after the container is gone
    EXPECT_EQ(parameters.Host()->calls, (std::vector<std::string>{"CreateGUI container", "GetViewSize", "TimerWakeup",
                                                                  "CloseEditor", "TimerWakeup"}));
}

TEST(CWrapperGUI, WithoutAHostedPluginTheViewStaysEmpty)
{
    HostCounts counts;
    TestParameters parameters(counts, [](ScriptedFakeHost& host) { host.vendor = "Other"; });
    // A hosted plug-in from another vendor leaves no fake host, so the GUI has nothing to open.
    ASSERT_EQ(parameters.GetFakeHost(), nullptr);
    CWrapperGUI gui;
    ASSERT_EQ(gui.Initialize(&parameters), AAX_SUCCESS);
    NullViewContainer container;
    gui.SetViewContainer(&container);
    AAX_Point size{1.0f, 2.0f};
    EXPECT_EQ(gui.GetViewSize(&size), AAX_SUCCESS);
    EXPECT_EQ(gui.TimerWakeup(), AAX_SUCCESS);
    gui.SetViewContainer(nullptr);
    EXPECT_EQ(size.vert, 1.0f);
    EXPECT_EQ(size.horz, 2.0f);
}

TEST(CWrapperGUI, AnEffectParametersObjectOfAnotherKindOpensNothing)
{
    // A plain AAX_CEffectParameters rather than TestParameters. The GUI accepts it but opens
    // nothing and leaves the point as it was.
    AAX_CEffectParameters other;
    CWrapperGUI gui;
    ASSERT_EQ(gui.Initialize(&other), AAX_SUCCESS);
    NullViewContainer container;
    EXPECT_EQ(gui.SetViewContainer(&container), AAX_SUCCESS);
    AAX_Point size{3.0f, 4.0f};
    EXPECT_EQ(gui.GetViewSize(&size), AAX_SUCCESS);
    EXPECT_EQ(size.vert, 3.0f);
}

} // namespace

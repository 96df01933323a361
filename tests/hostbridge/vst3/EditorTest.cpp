// The hosted editor in the AAX view container: platform types, the frame and its resize requests, and
// closing; the frame's reference count and the run loop it offers.
#include "CPlugFrame.h"
#include "HostFixture.h"
#include "RecordingViewContainer.h"

#include "hosting/mainloop.h"

#include <gtest/gtest.h>

namespace {

void* const kWindow = reinterpret_cast<void*>(0x2a00001);

struct TypeCase {
    const char* name;
    int32_t type;
    const char* attached; // the platform type the view is attached with; null when it is not
};

class EditorPlatformType : public testing::TestWithParam<TypeCase> {};

TEST_P(EditorPlatformType, AttachesWithTheTypeOfTheContainer)
{
    const TypeCase& c = GetParam();
    HostFixture f;
    RecordingViewContainer container(c.type, kWindow);
    f.host->CreateGUI(&container);
    EXPECT_EQ(f.synth.Logged(std::string("view attached type=") + (c.attached ? c.attached : "")), c.attached != nullptr)
        << f.synth.Log();
    EXPECT_EQ(f.synth.Logged("view setFrame frame=1 run_loop=1"), c.attached != nullptr);
    f.host->CloseEditor();
    EXPECT_TRUE(f.synth.Logged("view destroyed")) << "the view is released also when it was not attached";
}

INSTANTIATE_TEST_SUITE_P(Types, EditorPlatformType,
                         testing::Values(TypeCase{"X11", AAX_eViewContainer_Type_X11Window, "X11EmbedWindowID"},
                                         TypeCase{"HWND", AAX_eViewContainer_Type_HWND, "HWND"},
                                         TypeCase{"Null", AAX_eViewContainer_Type_NULL, nullptr},
                                         TypeCase{"Unknown", 7, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Editor, OpensResizesThroughTheFrameAndCloses)
{
    HostFixture f("view_size=400x300");
    RecordingViewContainer container(AAX_eViewContainer_Type_X11Window, kWindow);
    float width = -1;
    float height = -1;
    f.host->GetViewSize(&width, &height);
    EXPECT_EQ(width, -1.0f) << "no editor, no size";

    f.host->CreateGUI(&container);
    EXPECT_TRUE(f.synth.LoggedInOrder({"view setFrame frame=1", "view attached"}))
        << "the editor finds the frame and its run loop while it attaches";
    f.host->GetViewSize(&width, &height);
    EXPECT_EQ(width, 400.0f);
    EXPECT_EQ(height, 300.0f);
    ASSERT_TRUE(f.synth.Fire("resize 500 200"));
    ASSERT_EQ(container.sizes.size(), 1u);
    EXPECT_EQ(container.sizes[0], std::make_pair(200.0f, 500.0f)) << "vertical, then horizontal";

    f.host->CloseEditor();
    const ScriptedSynthSession& s = f.synth;
    EXPECT_TRUE(s.LoggedInOrder({"view removed", "view setFrame frame=0", "view destroyed"}))
        << "removed while it still has its frame";
    f.host->GetViewSize(&width, &height);
    EXPECT_EQ(width, 400.0f) << "left unchanged once closed";
    EXPECT_NO_THROW(f.host->CloseEditor());

    f.synth.ClearLog();
    f.host->CreateGUI(&container);
    EXPECT_TRUE(f.synth.Logged("createView name=editor view=1")) << "a new view after closing";
    f.host->CloseEditor();
}

TEST(Editor, NoViewOrNoWindowLeavesTheEditorClosed)
{
    for (const auto& [script, window] : {std::pair{"view=0", kWindow}, std::pair{"", static_cast<void*>(nullptr)}}) {
        HostFixture f(script);
        RecordingViewContainer container(AAX_eViewContainer_Type_X11Window, window);
        f.host->CreateGUI(&container);
        EXPECT_FALSE(f.synth.Logged("view attached")) << script;
        f.host->CloseEditor();
    }
}

struct SilentHandler : Steinberg::Linux::IEventHandler, Steinberg::Linux::ITimerHandler {
    void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor) override {}
    void PLUGIN_API onTimer() override {}
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void**) override { return Steinberg::kNoInterface; }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

TEST(PlugFrame, CountsReferencesAndResizesTheContainer)
{
    RecordingViewContainer container(AAX_eViewContainer_Type_X11Window, kWindow);
    auto* frame = new CPlugFrame(&container);
    void* asFrame = nullptr;
    ASSERT_EQ(frame->queryInterface(Steinberg::IPlugFrame::iid, &asFrame), Steinberg::kResultOk);
    EXPECT_EQ(asFrame, static_cast<Steinberg::IPlugFrame*>(frame));
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(frame->queryInterface(Steinberg::IPlugView::iid, &none), Steinberg::kNoInterface);
    EXPECT_EQ(none, nullptr);
    Steinberg::ViewRect size(0, 0, 300, 100);
    EXPECT_EQ(frame->resizeView(nullptr, &size), Steinberg::kResultOk);
    EXPECT_EQ(container.sizes, (std::vector<std::pair<float, float>>{{100.0f, 300.0f}}));

    EXPECT_EQ(frame->addRef(), 3u) << "one from creation, one from the query";
    EXPECT_EQ(frame->release(), 2u);
    EXPECT_EQ(frame->release(), 1u);
    EXPECT_EQ(frame->release(), 0u);
}

// An editor may ask for the run loop any number of times and never give it back (JUCE's does, when it
// attaches and when it is removed): the frame still goes with the host's last reference, and so does
// whatever the editor left registered.
TEST(PlugFrame, ItsRunLoopLivesAndGoesWithTheFrame)
{
    RecordingViewContainer container(AAX_eViewContainer_Type_X11Window, kWindow);
    auto* frame = new CPlugFrame(&container);
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(frame->queryInterface(Steinberg::Linux::IRunLoop::iid, &first), Steinberg::kResultOk);
    ASSERT_EQ(frame->queryInterface(Steinberg::Linux::IRunLoop::iid, &second), Steinberg::kResultOk);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);

    SilentHandler handler;
    auto* loop = static_cast<Steinberg::Linux::IRunLoop*>(first);
    EXPECT_EQ(loop->registerEventHandler(&handler, 0), Steinberg::kResultTrue);
    EXPECT_EQ(loop->registerTimer(&handler, 20), Steinberg::kResultTrue);
    EXPECT_FALSE(Steinberg::HostMainLoop::instance().empty());

    EXPECT_EQ(frame->release(), 0u) << "the run loop holds no reference to the frame";
    EXPECT_TRUE(Steinberg::HostMainLoop::instance().empty()) << "what the editor left registered goes with the frame";
}

} // namespace

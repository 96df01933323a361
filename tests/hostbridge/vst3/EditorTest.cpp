// The hosted editor in the AAX view container: platform types, the frame and its resize requests, and
// closing; the frame's reference count, and the run loops of its module that the frames offer and editors
// may keep.
#include "CDynamicLibrary.h"
#include "CModuleRunLoops.h"
#include "CPlugFrame.h"
#include "HostFixture.h"
#include "RecordingViewContainer.h"

#include "hosting/mainloop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <thread>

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

// Serves the run loop once a 10 ms timer registered before is due.
void ServeWhenDue(CFakeHostVST3& host)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    host.TimerWakeup();
}

void OpenServeAndClose(CFakeHostVST3& host)
{
    RecordingViewContainer container(AAX_eViewContainer_Type_X11Window, kWindow);
    host.CreateGUI(&container);
    ServeWhenDue(host);
    host.CloseEditor();
}

// The editor keeps the run loop it queried, as the SDK's GUI library does: each new editor releases the
// one kept before, and the last goes at ModuleExit or when the module unloads, long after its frame.
// Every call it makes through a kept run loop must reach a live one (the sanitizer builds check).
TEST(EditorKeptRunLoop, ServesEachEditorAndStaysValidUntilModuleExit)
{
    HostFixture f("keep_run_loop=exit");
    OpenServeAndClose(*f.host);
    OpenServeAndClose(*f.host);
    EXPECT_EQ(f.synth.CountOf("view keeps run_loop timer=1"), 2) << f.synth.Log();
    EXPECT_EQ(f.synth.CountOf("view timer"), 2) << "each editor's timer served through the run loop it kept";
    ServeWhenDue(*f.host);
    EXPECT_EQ(f.synth.CountOf("view timer"), 2) << "a closed editor's timer is no longer served";
    f.End();
    EXPECT_TRUE(f.synth.LoggedInOrder({"ModuleExit", "run_loop released at=exit"}));
}

TEST(EditorKeptRunLoop, StaysValidUntilTheModuleUnloads)
{
    // The kept run loop is released by the module's own clean-up when the last handle on it closes:
    // after the host and its ModuleExit are gone.
    HostFixture f("keep_run_loop=unload");
    OpenServeAndClose(*f.host);
    EXPECT_EQ(f.synth.CountOf("view timer"), 1) << f.synth.Log();
}

TEST(EditorKeptRunLoop, OutlivesTheHostWhoseEditorItCameFrom)
{
    // Two hosts of one module: the first one's editor leaves its run loop kept, the first host goes (the
    // module stays loaded for the second), and the second one's editor releases what was kept.
    auto first = std::make_unique<HostFixture>("keep_run_loop=exit");
    HostFixture second("keep_run_loop=exit");
    OpenServeAndClose(*first->host);
    first.reset();
    EXPECT_FALSE(second.synth.Logged("run_loop released")) << "one host still has the module";
    OpenServeAndClose(*second.host);
    EXPECT_EQ(second.synth.CountOf("view timer"), 2) << second.synth.Log();
    second.End();
    EXPECT_TRUE(second.synth.Logged("run_loop released at=exit"));
}

// A view that unregisters its timer through its frame's run loop only in its destructor finds it still
// registered: the view goes before its frame, whose last going takes away what is left on the run loop.
TEST(Editor, ReleasesTheViewBeforeItsFrame)
{
    HostFixture f("view_timer=destroyed");
    OpenServeAndClose(*f.host);
    EXPECT_EQ(f.synth.CountOf("view timer"), 1) << f.synth.Log();
    EXPECT_TRUE(f.synth.LoggedInOrder({"view unregisters timer result=0", "view destroyed"})) << f.synth.Log();
    ServeWhenDue(*f.host);
    EXPECT_EQ(f.synth.CountOf("view timer"), 1) << "the timer is no longer served";
}

// Two editors of one module open at once, each keeping its frame's run loop in the one place the module has
// (the later replaces the earlier, and the earlier editor unregisters through it): each editor's timer is
// served until that editor closes, and never after.
TEST(EditorKeptRunLoop, ServesTwoEditorsOpenAtOnceEachUntilItCloses)
{
    HostFixture first("keep_run_loop=exit");
    HostFixture second("keep_run_loop=exit");
    RecordingViewContainer firstContainer(AAX_eViewContainer_Type_X11Window, kWindow);
    RecordingViewContainer secondContainer(AAX_eViewContainer_Type_X11Window, kWindow);
    first.host->CreateGUI(&firstContainer);
    second.host->CreateGUI(&secondContainer);
    ServeWhenDue(*first.host);
    EXPECT_EQ(second.synth.CountOf("view timer"), 2) << second.synth.Log();

    first.host->CloseEditor();
    ServeWhenDue(*first.host);
    EXPECT_EQ(second.synth.CountOf("view timer"), 3) << "only the open editor's timer";
    second.host->CloseEditor();
    ServeWhenDue(*first.host);
    EXPECT_EQ(second.synth.CountOf("view timer"), 3) << "no timer of a closed editor";
}

// Two editors of one module open at once, each registering the module's one timer handler through its frame's
// run loop and unregistering it through that run loop when it is removed: the editor still open keeps
// its timer, whichever closes first, and each unregistration finds its own.
TEST(Editor, AModuleWideTimerStaysServedThroughTheEditorStillOpen)
{
    for (const bool firstClosesFirst : {true, false}) {
        SCOPED_TRACE(firstClosesFirst ? "the first closes first" : "the second closes first");
        HostFixture first("view_timer=module");
        HostFixture second("view_timer=module");
        RecordingViewContainer firstContainer(AAX_eViewContainer_Type_X11Window, kWindow);
        RecordingViewContainer secondContainer(AAX_eViewContainer_Type_X11Window, kWindow);
        ScriptedSynthSession& log = first.synth;
        log.ClearLog();
        first.host->CreateGUI(&firstContainer);
        second.host->CreateGUI(&secondContainer);
        ServeWhenDue(*first.host);
        EXPECT_EQ(log.CountOf("module timer"), 2) << "once through each editor's run loop\n" << log.Log();

        CFakeHostVST3& closing = *(firstClosesFirst ? first : second).host;
        CFakeHostVST3& open = *(firstClosesFirst ? second : first).host;
        closing.CloseEditor();
        ServeWhenDue(open);
        EXPECT_EQ(log.CountOf("module timer"), 3) << "still served for the open editor\n" << log.Log();
        open.CloseEditor();
        ServeWhenDue(open);
        EXPECT_EQ(log.CountOf("module timer"), 3) << "no editor open";
        EXPECT_EQ(log.CountOf("view unregisters timer result=0"), 2) << log.Log();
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
    CModuleRunLoops module("/nonexistent/Module.so");
    auto* frame = new CPlugFrame(&container, module);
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

Steinberg::Linux::IRunLoop* RunLoopOf(CPlugFrame* frame)
{
    void* runLoop = nullptr;
    EXPECT_EQ(frame->queryInterface(Steinberg::Linux::IRunLoop::iid, &runLoop), Steinberg::kResultOk);
    return static_cast<Steinberg::Linux::IRunLoop*>(runLoop);
}

// An editor may ask for the run loop any number of times and never give it back (JUCE's does, when it
// attaches and when it is removed), tell the run loops of its frames apart (JUCE's drops one frame's from a
// set of them when its editor closes), or use one frame's run loop for the editors after it (the SDK's GUI
// library does). Each open frame offers a run loop of its own, whose registrations are its own; they stay
// until the editor takes them back or the module's last frame goes, and the run loop outlives its frame.
TEST(PlugFrame, EachOpenFrameOffersARunLoopOfItsOwnWhichOutlivesIt)
{
    RecordingViewContainer container(AAX_eViewContainer_Type_X11Window, kWindow);
    CModuleRunLoops module("/nonexistent/Module.so");
    auto* first = new CPlugFrame(&container, module);
    auto* second = new CPlugFrame(&container, module);
    Steinberg::Linux::IRunLoop* const firstLoop = RunLoopOf(first);
    Steinberg::Linux::IRunLoop* const secondLoop = RunLoopOf(second);
    EXPECT_EQ(RunLoopOf(first), firstLoop) << "one frame, one run loop";
    EXPECT_NE(secondLoop, firstLoop) << "two open frames, two run loops";

    SilentHandler handler;
    auto& mainLoop = Steinberg::HostMainLoop::instance();
    EXPECT_EQ(firstLoop->registerEventHandler(&handler, 0), Steinberg::kResultTrue);
    EXPECT_EQ(secondLoop->registerTimer(&handler, 20), Steinberg::kResultTrue);
    EXPECT_EQ(first->release(), 0u) << "the run loop holds no reference to its frames";
    EXPECT_TRUE(mainLoop.servesDescriptors()) << "another editor of the module may still use them";
    // An editor that kept the first frame's run loop uses it for the second editor.
    EXPECT_EQ(firstLoop->unregisterTimer(&handler), Steinberg::kResultTrue) << "also what another run loop registered";
    EXPECT_EQ(firstLoop->registerTimer(&handler, 20), Steinberg::kResultTrue) << "a closed frame's run loop still serves";
    EXPECT_EQ(second->release(), 0u);
    EXPECT_TRUE(mainLoop.empty()) << "what the editors left registered goes with the module's last frame";

    // Editors that open one after another reuse the run loops whose registrations are gone, and two open
    // frames never share one, also when one's run loop is still in use by a kept editor.
    EXPECT_EQ(firstLoop->registerTimer(&handler, 20), Steinberg::kResultTrue) << "kept past its frame";
    std::set<Steinberg::Linux::IRunLoop*> offered;
    for (int round = 0; round < 20; ++round) {
        auto* one = new CPlugFrame(&container, module);
        auto* other = new CPlugFrame(&container, module);
        offered.insert(RunLoopOf(one));
        offered.insert(RunLoopOf(other));
        EXPECT_NE(RunLoopOf(one), RunLoopOf(other));
        EXPECT_FALSE(offered.contains(firstLoop)) << "its registration is not yet gone";
        one->release();
        other->release();
        EXPECT_EQ(firstLoop->registerTimer(&handler, 20), Steinberg::kResultTrue);
    }
    EXPECT_EQ(offered.size(), 2u) << "no new run loop for each editor";
    EXPECT_EQ(firstLoop->release(), 1u);
    EXPECT_EQ(firstLoop->unregisterTimer(&handler), Steinberg::kResultTrue);
}

// The hosts of one module share its record; it stays while the module is mapped, also when no host holds
// it any longer, so that the module's own clean-up may still release the run loops it kept.
TEST(ModuleRunLoops, OneRecordForEachModuleWhileItIsMapped)
{
    ScriptedSynthSession synth;
    const std::string moduleFile = CDynamicLibrary::ModuleFileFor(ScriptedSynthSession::BundlePath());
    CModuleRunLoops& first = CModuleRunLoops::Acquire(moduleFile);
    CModuleRunLoops& second = CModuleRunLoops::Acquire(moduleFile);
    EXPECT_EQ(&first, &second);
    CModuleRunLoops& other = CModuleRunLoops::Acquire("/nonexistent/Other.so");
    EXPECT_NE(&other, &first);
    CModuleRunLoops::Release(other);

    // An editor keeps its frame's run loop and registers through it after the frame went.
    CEditorRunLoop& kept = first.OpenFrame();
    first.CloseFrame(kept);
    SilentHandler handler;
    ASSERT_EQ(kept.registerTimer(&handler, 20), Steinberg::kResultTrue);
    CModuleRunLoops::Release(second);
    EXPECT_FALSE(Steinberg::HostMainLoop::instance().empty()) << "one host still holds the module";
    CModuleRunLoops::Release(first);
    EXPECT_TRUE(Steinberg::HostMainLoop::instance().empty()) << "no host of the module is left to serve";

    EXPECT_EQ(kept.release(), 1u) << "still there while the module is mapped";
    EXPECT_EQ(&CModuleRunLoops::Acquire(moduleFile), &first) << "and the module's again when a host loads it";
    CEditorRunLoop& next = first.OpenFrame();
    EXPECT_EQ(&next, &kept) << "a run loop with nothing registered serves the next frame";
    first.CloseFrame(next);
    CModuleRunLoops::Release(first);
}

} // namespace

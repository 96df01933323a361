// The effect's editor in the AAX view container, with the test instrument (it draws nothing).
#include "Vst2HostTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

using namespace Vantrel::Testing;
using Sizes = std::vector<std::pair<float, float>>;

// A host that runs a test's step, once, where a window size request has taken the open editor's
// number and is not stored yet.
class SteppedHost : public CFakeHostVST2 {
public:
    using CFakeHostVST2::CFakeHostVST2;

    std::function<void()> atRequest;

protected:
    void BeforeSizeRequestStored() override
    {
        if (auto step = std::exchange(atRequest, nullptr))
            step();
    }
};

class Vst2Editor : public Vst2HostTest {
protected:
    VstIntPtr SizeWindow(VstInt32 width, VstIntPtr height, AEffect* effect = nullptr)
    {
        return CFakeHostVST2::staticHostCallback(effect != nullptr ? effect : instrument.Record().effect,
                                                 audioMasterSizeWindow, width, height, nullptr, 0);
    }

    // Plays a block on a render thread, inside which the effect asks for 700x300, and runs `step` on
    // this (the main) thread while that request is held between the editor's number and its store.
    // False when the request never got there.
    bool PlayBlockWithRequestHeldFor(SteppedHost& stepped, const std::function<void()>& step)
    {
        instrument.Setup().sizeWindowWidth = 700;
        instrument.Setup().sizeWindowHeight = 300;
        std::promise<bool> held;
        std::promise<void> resume;
        std::future<void> resumed = resume.get_future();
        bool reached = false;
        stepped.atRequest = [&] {
            reached = true;
            held.set_value(true);
            resumed.wait();
        };
        RenderBlock block(64);
        std::thread render([&] {
            stepped.Process(&block.context);
            if (!reached)
                held.set_value(false);
        });
        const bool wasHeld = held.get_future().get();
        if (wasHeld)
            step();
        resume.set_value();
        render.join();
        instrument.Setup().sizeWindowWidth = instrument.Setup().sizeWindowHeight = 0;
        return wasHeld;
    }

    FakeViewContainer container{0x4a00007};
};

TEST_F(Vst2Editor, OpensInTheContainersWindowAndTakesItsSizeAtTheNextTimer)
{
    LogCapture log("gui info\n");
    Open();
    host->CreateGUI(&container);
    EXPECT_EQ(instrument.Opcodes(), (std::vector<VstInt32>{effEditGetRect, effCanDo, effEditOpen}));
    EXPECT_EQ(instrument.Record().editorParent, reinterpret_cast<void*>(0x4a00007));
    EXPECT_TRUE(container.sizes.empty());

    EXPECT_EQ(host->TimerWakeup(), 0);
    EXPECT_EQ(host->TimerWakeup(), 0);
    EXPECT_EQ(container.sizes, (Sizes{{300.0f, 400.0f}}));
    EXPECT_EQ(instrument.CountOf(effEditIdle), 2);

    float width = 0.0f, height = 0.0f;
    host->GetViewSize(&width, &height);
    EXPECT_EQ(width, 400.0f);
    EXPECT_EQ(height, 300.0f);

    host->CloseEditor();
    EXPECT_EQ(instrument.CountOf(effEditClose), 1);
    const std::string text = log.Text();
    EXPECT_NE(text.find("| gui             | info   | VST2 - TimerWakeup set view size to 300x400\n"), std::string::npos);
    EXPECT_NE(text.find("VST2 Get View Size Width = 400 - Height = 300\n"), std::string::npos);
}

TEST_F(Vst2Editor, EffectsWindowSizeIsAppliedAtTheNextTimerOnlyWhenPositiveAndOpen)
{
    LogCapture log("");
    Open();
    EXPECT_EQ(SizeWindow(500, 200), 1);  // no editor yet
    host->CreateGUI(&container);
    host->TimerWakeup();
    EXPECT_EQ(container.sizes, (Sizes{{300.0f, 400.0f}}));  // the editor's own rectangle

    EXPECT_EQ(SizeWindow(500, 200), 1);
    EXPECT_EQ(SizeWindow(640, 480), 1);
    EXPECT_EQ(container.sizes.size(), 1u);  // not from the effect's thread
    host->TimerWakeup();
    host->TimerWakeup();
    EXPECT_EQ(container.sizes, (Sizes{{300.0f, 400.0f}, {480.0f, 640.0f}}));  // the latest request, once

    EXPECT_EQ(SizeWindow(0, 200), 1);
    EXPECT_EQ(SizeWindow(500, 0), 1);
    EXPECT_EQ(SizeWindow(-3, 200), 1);
    EXPECT_EQ(SizeWindow(70000, 200), 1);  // wider than a window can be
    EXPECT_EQ(SizeWindow(500, 70000), 1);
    host->TimerWakeup();
    EXPECT_EQ(SizeWindow(700, 300), 1);
    host->CloseEditor();  // a request the closed editor never took
    host->CreateGUI(&container);
    EXPECT_EQ(SizeWindow(800, 600), 1);
    host->TimerWakeup();
    EXPECT_EQ(container.sizes, (Sizes{{300.0f, 400.0f}, {480.0f, 640.0f}, {600.0f, 800.0f}}));
    host->CloseEditor();
}

// The render thread takes the open editor's number for the effect's request, and the editor closes and
// the next one opens before the request is stored: the request is still the closed editor's.
TEST_F(Vst2Editor, TheNextEditorOpensAtItsOwnSizeNotAtAnEarlierRequest)
{
    LogCapture log("");
    SteppedHost& stepped = Open<SteppedHost>();
    const struct {
        const char* what;
        bool closesFirst;
        bool nextAsks;  // the next editor asks for 800x600 before the held request is stored
        Sizes next;
    } cases[] = {
        {"closed, then opened", true, false, {{300.0f, 400.0f}}},
        {"opened over the open editor", false, false, {{300.0f, 400.0f}}},
        {"closed, then opened and asked for its own size", true, true, {{600.0f, 800.0f}}},
    };
    for (const auto& c : cases) {
        FakeViewContainer closing{0x4a00007};
        FakeViewContainer next{0x4a00008};
        host->CreateGUI(&closing);
        host->TimerWakeup();
        ASSERT_TRUE(PlayBlockWithRequestHeldFor(stepped, [&] {
            if (c.closesFirst)
                host->CloseEditor();
            host->CreateGUI(&next);
            if (c.nextAsks) {
                EXPECT_EQ(SizeWindow(800, 600), 1);
            }
        })) << c.what;
        EXPECT_EQ(instrument.Record().sizeWindowAnswer, 1) << c.what;
        host->TimerWakeup();
        EXPECT_EQ(closing.sizes, (Sizes{{300.0f, 400.0f}})) << c.what;
        EXPECT_EQ(next.sizes, c.next) << c.what;
        EXPECT_EQ(SizeWindow(640, 480), 1);  // the open editor's next request still goes through
        host->TimerWakeup();
        ASSERT_FALSE(next.sizes.empty());
        EXPECT_EQ(next.sizes.back(), (std::pair{480.0f, 640.0f})) << c.what;
        host->CloseEditor();
    }
}

// Two instances of one effect: each host tags its own requests with its own editors.
TEST_F(Vst2Editor, EachInstanceTakesOnlyItsOwnEffectsRequests)
{
    LogCapture log("");
    Open();
    AEffect* const first = instrument.Record().effect;
    RecordingOwner otherOwner;
    CFakeHostVST2 other(&otherOwner, instrument.Path());
    other.Init();
    AEffect* const second = instrument.Record().effect;
    ASSERT_NE(first, second);
    FakeViewContainer otherClosing{0x4a00009};
    FakeViewContainer otherNext{0x4a0000a};
    host->CreateGUI(&container);
    other.CreateGUI(&otherClosing);

    EXPECT_EQ(SizeWindow(500, 200, first), 1);
    EXPECT_EQ(SizeWindow(640, 480, second), 1);
    other.CloseEditor();  // drops the second's request, not the first's
    other.CreateGUI(&otherNext);
    host->TimerWakeup();
    other.TimerWakeup();
    EXPECT_EQ(container.sizes, (Sizes{{200.0f, 500.0f}}));
    EXPECT_TRUE(otherClosing.sizes.empty());
    EXPECT_EQ(otherNext.sizes, (Sizes{{300.0f, 400.0f}}));
    other.CloseEditor();
    other.Quit();
    host->CloseEditor();
}

TEST_F(Vst2Editor, EffectWithoutRectangleLeavesTheSizesAlone)
{
    instrument.Setup().hasEditor = false;
    Open();
    {
        LogCapture log("");  // "gui" not listed: the failed check is not thrown
        host->CreateGUI(&container);
        float width = 11.0f, height = 12.0f;
        host->GetViewSize(&width, &height);
        EXPECT_EQ(width, 11.0f);
        EXPECT_EQ(height, 12.0f);
        host->TimerWakeup();
        EXPECT_TRUE(container.sizes.empty());
    }
    {
        LogCapture log("gui debug\n");
        float width = 11.0f, height = 12.0f;
        EXPECT_THROW(host->GetViewSize(&width, &height), std::logic_error);
        EXPECT_EQ(width, 11.0f);
        EXPECT_NE(log.Text().find("| gui             | error  | assert fail  => eRect != 0\n"), std::string::npos);
    }
    host->CloseEditor();
}

TEST(Vst2EditorWithoutEffect, CloseClearsTheContainerAndTheTimerDoesNothing)
{
    RecordingOwner owner;
    FakeViewContainer container;
    CFakeHostVST2 host(&owner, "");
    host.CreateGUI(&container);
    float width = 1.0f, height = 2.0f;
    host.GetViewSize(&width, &height);
    EXPECT_EQ(width, 1.0f);
    EXPECT_EQ(host.TimerWakeup(), 0);
    host.CloseEditor();
    EXPECT_EQ(host.TimerWakeup(), 0);
    EXPECT_TRUE(container.sizes.empty());
}

} // namespace

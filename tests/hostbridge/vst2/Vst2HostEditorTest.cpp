// The effect's editor in the AAX view container, with the test instrument (it draws nothing).
#include "Vst2HostTest.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace Vantrel::Testing;
using Sizes = std::vector<std::pair<float, float>>;

class Vst2Editor : public Vst2HostTest {
protected:
    VstIntPtr SizeWindow(VstInt32 width, VstIntPtr height)
    {
        return CFakeHostVST2::staticHostCallback(instrument.Record().effect, audioMasterSizeWindow, width, height,
                                                 nullptr, 0);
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
    host->TimerWakeup();
    EXPECT_EQ(SizeWindow(700, 300), 1);
    host->CloseEditor();  // a request the closed editor never took
    host->CreateGUI(&container);
    EXPECT_EQ(SizeWindow(800, 600), 1);
    host->TimerWakeup();
    EXPECT_EQ(container.sizes, (Sizes{{300.0f, 400.0f}, {480.0f, 640.0f}, {600.0f, 800.0f}}));
    host->CloseEditor();
}

// A request still pending when the next editor opens was the closed editor's: a render thread that
// found the container just before CloseEditor stores it after the close cleared the pending one. The
// host's calls alone cannot order that store after the close, so one row leaves the request pending by
// opening the next container over the open one.
TEST_F(Vst2Editor, TheNextEditorOpensAtItsOwnSizeNotAtAnEarlierRequest)
{
    LogCapture log("");
    Open();
    const struct {
        const char* what;
        bool closesFirst;
    } cases[] = {{"closed, then opened", true}, {"opened over the open editor", false}};
    for (const auto& c : cases) {
        FakeViewContainer closing{0x4a00007};
        FakeViewContainer next{0x4a00008};
        host->CreateGUI(&closing);
        host->TimerWakeup();
        EXPECT_EQ(SizeWindow(700, 300), 1);  // never taken by the editor it was meant for
        if (c.closesFirst)
            host->CloseEditor();
        host->CreateGUI(&next);
        host->TimerWakeup();
        EXPECT_EQ(closing.sizes, (Sizes{{300.0f, 400.0f}})) << c.what;
        EXPECT_EQ(next.sizes, (Sizes{{300.0f, 400.0f}})) << c.what << ": the editor's own rectangle";
        EXPECT_EQ(SizeWindow(800, 600), 1);  // the open editor's own request still goes through
        host->TimerWakeup();
        EXPECT_EQ(next.sizes, (Sizes{{300.0f, 400.0f}, {600.0f, 800.0f}})) << c.what;
        host->CloseEditor();
    }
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

// The updater window driven in-process against the project's resources server: what a person sees
// and what the buttons do.
#include "FileDigest.h"
#include "InstallThread.h"
#include "Installer.h"
#include "JuceTestSupport.h"
#include "MessageWindowReader.h"
#include "ReleaseFixture.h"
#include "UpdaterLookAndFeel.h"
#include "UpdaterWindow.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace Vantrel::Testing;
using Vantrel::Updater::UpdaterWindow;

namespace {

class UpdaterWindowTest : public JuceGuiTest {
protected:
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel); }
    void TearDown() override
    {
        gate.Open();  // whatever happened, the install thread can end
        window.reset();
        CSingleton<Vantrel::UpdateManager::InstallThread>::DestroyInstance();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    void Open(const ReleaseFixture& release)
    {
        window = std::make_unique<UpdaterWindow>(ReleaseFixture::kSku, release.server->BaseAddress());
        ASSERT_TRUE(window->BeginUpdate());
    }

    juce::Component& Panel() { return *window->getContentComponent(); }

    std::string Message()
    {
        for (juce::Component* child : Panel().getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child))
                return label->getText().toStdString();
        return {};
    }

    juce::Button& ButtonSaying(const juce::String& text)
    {
        for (juce::Component* child : Panel().getChildren())
            if (auto* button = dynamic_cast<juce::Button*>(child); button != nullptr && button->getButtonText() == text)
                return *button;
        throw std::logic_error("no button " + text.toStdString());
    }

    bool ShowsButtons() { return ButtonSaying("Quit").isVisible() || ButtonSaying("Launch Installer").isVisible(); }

    bool ShowsFailedInstall()
    {
        return Message() == "Install failed." && ButtonSaying("Quit").isVisible() &&
               ButtonSaying("Launch Installer").isVisible();
    }

    static bool QuitRequested() { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); }

    void Snapshot(const char* name)
    {
        std::filesystem::create_directories(VANTREL_SNAPSHOT_FOLDER);
        const juce::Image image = window->createComponentSnapshot(window->getLocalBounds());
        juce::FileOutputStream out(juce::File(VANTREL_SNAPSHOT_FOLDER).getChildFile(name));
        out.setPosition(0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream(image, out);
    }

    Vantrel::Updater::UpdaterLookAndFeel lookAndFeel;
    Vantrel::Updater::MessageWindowReader messageWindow;
    TempFolder blocking;
    InstallerGate gate{blocking};
    // A record that keeps the install thread busy; it outlives the thread.
    Vantrel::UpdateManager::Installer busy;
    std::unique_ptr<UpdaterWindow> window;
};

TEST_F(UpdaterWindowTest, ShowsTheDownloadThenInstallsAndAsksForTheProduct)
{
    ReleaseFixture release;
    release.server->SetThrottle(40000);
    Open(release);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->getName(), "Auto Update");
    EXPECT_EQ(Message(), "Downloading latest version...");
    ASSERT_TRUE(RunMessageLoopUntil([&] { return Vantrel::UpdateManager::FileSize(release.Installer()) > 25000; },
                                    std::chrono::seconds(20)));
    RunMessageLoopUntil([] { return false; }, std::chrono::milliseconds(200));  // the bar catches up
    Snapshot("window-downloading.png");

    release.server->SetThrottle(0);
    ASSERT_TRUE(RunMessageLoopUntil(QuitRequested, std::chrono::seconds(60)));
    EXPECT_TRUE(window->IsRelaunchRequested());
    EXPECT_EQ(ReadFile(release.InstallerArguments()), "/SILENT\n");
    EXPECT_FALSE(std::filesystem::exists(release.Installer()));

    // What the window last shows, until the quit arrives: the install, never a failure.
    RunMessageLoopUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(Message(), "Install in progress...");
    EXPECT_FALSE(ShowsButtons());
}

TEST_F(UpdaterWindowTest, SixthPauseInARowEndsTheUpdateAsFailed)
{
    constexpr int64_t kCut = 5000;
    ReleaseFixture release;
    release.server->CutNextDownloads(kCut, 100);
    Open(release);
    ASSERT_TRUE(RunMessageLoopUntil(QuitRequested, std::chrono::seconds(60))) << Message();
    EXPECT_EQ(Message(), "Update failed.");
    EXPECT_FALSE(ShowsButtons());
    EXPECT_FALSE(window->IsRelaunchRequested());
    EXPECT_EQ(Vantrel::UpdateManager::FileSize(release.Installer()), 6 * kCut) << "the first download and five restarts";
    EXPECT_FALSE(std::filesystem::exists(release.InstallerArguments())) << "nothing was installed";
}

// The installer fails at once when silent; run by the button, it waits at the gate first.
TEST_F(UpdaterWindowTest, FailedInstallOffersTheInstallerAgainAndQuit)
{
    ReleaseFixture release("if [ \"$1\" != /SILENT ]; then " + gate.WaitCode() + "; fi\nexit 1");
    Open(release);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return ShowsFailedInstall(); }, std::chrono::seconds(60))) << Message();
    Snapshot("window-install-failed.png");
    EXPECT_EQ(ReadFile(release.InstallerArguments()), "/SILENT\n");

    std::filesystem::remove(release.InstallerArguments());
    ButtonSaying("Launch Installer").triggerClick();
    ASSERT_TRUE(RunMessageLoopUntil([&] { return std::filesystem::exists(release.InstallerArguments()); },
                                    std::chrono::seconds(20)));
    EXPECT_EQ(ReadFile(release.InstallerArguments()), "") << "run by the button: not silent";
    EXPECT_EQ(Message(), "Install in progress...");
    EXPECT_FALSE(ShowsButtons()) << "nothing to press while the installer runs";
    gate.Open();
    ASSERT_TRUE(RunMessageLoopUntil([&] { return ShowsFailedInstall(); }, std::chrono::seconds(20)));

    ButtonSaying("Quit").triggerClick();
    ASSERT_TRUE(RunMessageLoopUntil(QuitRequested));
    EXPECT_FALSE(window->IsRelaunchRequested());
}

TEST_F(UpdaterWindowTest, InstallerThatVanishedBeforeItsRunIsAFailedInstall)
{
    // Keep the install thread busy so that the updater's installer waits its turn.
    const std::string blocker = WriteInstallerScript(blocking, "blocker.sh", gate.WaitCode());
    busy.Init("http://x/blocker.sh", blocker, Vantrel::UpdateManager::ProductState::Unknown, "0.0", "1.0");
    busy.SetExpectedFile(Vantrel::UpdateManager::FileSize(blocker), Vantrel::UpdateManager::FileMd5Hex(blocker));
    ASSERT_TRUE(Vantrel::UpdateManager::InstallThread::Enqueue(&busy));

    ReleaseFixture release;
    Open(release);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return Message() == "Install in progress..."; }, std::chrono::seconds(60)));
    RunMessageLoopUntil([] { return false; }, std::chrono::milliseconds(200));  // handed to the install thread
    std::filesystem::remove(release.Installer());
    gate.Open();

    EXPECT_TRUE(RunMessageLoopUntil([&] { return ShowsFailedInstall(); }, std::chrono::seconds(20))) << Message();
    EXPECT_FALSE(window->IsRelaunchRequested());
}

// The process that waits for the installer killed while the installer runs (by a person, a task manager,
// the out-of-memory killer): the window goes on showing the install, with nothing to press, until the
// installer has ended; an end that could not be read is then a failed install.
TEST_F(UpdaterWindowTest, KilledWaiterOffersNothingWhileTheInstallerRuns)
{
    const std::string killed = blocking / "killed";
    // The installer kills its parent, sees itself handed to another, then waits at the gate.
    ReleaseFixture release("kill -KILL $PPID\nwhile [ \"$(cut -d' ' -f4 /proc/$$/stat)\" = $PPID ]; do sleep 0.05; done\n"
                           "echo > '" + killed + "'\n" + gate.WaitCode());
    Open(release);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return std::filesystem::exists(killed); }, std::chrono::seconds(60))) << Message();
    // Taken for the installer's end, the waiter's would show within a tick or two.
    RunMessageLoopUntil([&] { return ShowsButtons(); }, std::chrono::seconds(1));
    EXPECT_EQ(Message(), "Install in progress...");
    EXPECT_FALSE(ShowsButtons()) << "a second installer could be started beside the first";

    gate.Open();
    EXPECT_TRUE(RunMessageLoopUntil([&] { return ShowsFailedInstall(); }, std::chrono::seconds(20))) << Message();
    EXPECT_EQ(ReadFile(release.InstallerArguments()), "/SILENT\n");
    EXPECT_FALSE(window->IsRelaunchRequested());
}

} // namespace

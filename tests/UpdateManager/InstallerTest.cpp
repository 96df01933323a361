#include "ConfirmFile.h"
#include "FileDigest.h"
#include "support/InstallerScripts.h"
#include "Installer.h"
#include "support/LogTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

using namespace Vantrel::Testing;
using namespace Vantrel::UpdateManager;

namespace {

class InstallerRecord : public testing::Test {
protected:
    void SetUp() override { FreshEngine(logFolder, "update_manager debug\ninstall debug\n"); }
    void TearDown() override { EndEngine(); }

    Installer Initialised(const std::string& local, const std::string& latest)
    {
        Installer installer;
        installer.Init("http://server/setup.exe", installer_path, ProductState::Unknown, local, latest);
        return installer;
    }

    CapturedOutput output;
    TempFolder logFolder;
    TempFolder downloads;
    std::string installer_path = downloads / "setup.exe";
    std::string confirm_path = installer_path + ".confirm";
};

TEST_F(InstallerRecord, FreshRecordIsNotValidAndInError)
{
    const Installer fresh;
    EXPECT_FALSE(fresh.IsValid());
    EXPECT_EQ(fresh.GetState(), ProductState::Error);
    EXPECT_EQ(fresh.GetProgress(), -1.0);
}

TEST_F(InstallerRecord, VersionsDecideBeforeTheFiles)
{
    downloads.Write("setup.exe", "partial");
    EXPECT_EQ(Initialised("1.2.0.0", "1.2").GetState(), ProductState::UpToDate);
    EXPECT_EQ(Initialised("2.0", "1.2").GetState(), ProductState::UpToDate);
    EXPECT_EQ(Initialised("0.0", "5").GetState(), ProductState::Unknown) << "a latest version without a dot";
    EXPECT_EQ(Initialised("0.0", "").GetState(), ProductState::Unknown);
    EXPECT_EQ(Initialised("1.1.9", "1.2").GetState(), ProductState::DownloadPaused);
}

TEST_F(InstallerRecord, InstallerAndConfirmFileDecideTheState)
{
    EXPECT_EQ(Initialised("0.0", "1.0").GetState(), ProductState::UpdateNeeded);

    downloads.Write("setup.exe", "0123456789");
    Installer paused = Initialised("0.0", "1.0");
    EXPECT_EQ(paused.GetState(), ProductState::DownloadPaused);
    EXPECT_EQ(paused.GetDownloadedSize(), 10);

    for (const char* confirm : {R"({"size": "10", "checksum": "x"})", R"({"size": 10})"}) {
        downloads.Write("setup.exe.confirm", confirm);
        Installer available = Initialised("0.0", "1.0");
        EXPECT_EQ(available.GetState(), ProductState::InstallerAvailable) << confirm;
        EXPECT_EQ(available.GetDownloadedSize(), 0);
    }
}

TEST_F(InstallerRecord, ConfirmFileThatDoesNotMatchIsRemoved)
{
    struct Case {
        const char* installer;
        const char* confirm;
        bool logsReadError;
    };
    for (const Case& c : {Case{"0123456789", R"({"size": "11"})", false}, Case{"", R"({"size": "0"})", false},
                          Case{"0123456789", "not json", true}}) {
        downloads.Write("setup.exe", c.installer);
        downloads.Write("setup.exe.confirm", c.confirm);
        Installer installer = Initialised("0.0", "1.0");
        EXPECT_EQ(installer.GetState(), ProductState::DownloadPaused) << c.confirm;
        EXPECT_EQ(installer.GetDownloadedSize(), static_cast<int64_t>(std::string(c.installer).size()));
        EXPECT_FALSE(std::filesystem::exists(confirm_path)) << c.confirm;
        if (c.logsReadError) {
            EndEngine();
            EXPECT_NE(output.Text().find("| error  | Error reading confirm file " + confirm_path + "("),
                      std::string::npos);
        }
    }
}

// A confirm file is read with bounds: a FIFO under its name does not block, and neither a deep nesting
// nor a huge file is parsed; each counts as a confirm file that does not match.
TEST_F(InstallerRecord, HostileConfirmFileIsRefusedWithALogLine)
{
    struct Case {
        const char* name;
        std::function<void()> place;
        std::string reason;
    };
    const Case cases[] = {
        {"fifo", [this] { ASSERT_EQ(::mkfifo(confirm_path.c_str(), 0600), 0); }, "Invalid argument"},
        {"deep", [this] { downloads.Write("setup.exe.confirm", std::string(30'000, '[') + std::string(30'000, ']')); },
         "<unspecified file>: nested deeper than 64 levels"},
        {"huge", [this] { downloads.Write("setup.exe.confirm", R"({"size": "10", "pad": ")" + std::string(100'000, 'x') + "\"}"); },
         "larger than 65536 bytes"},
    };
    downloads.Write("setup.exe", "0123456789");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(confirm_path);
        c.place();
        EXPECT_EQ(Initialised("0.0", "1.0").GetState(), ProductState::DownloadPaused);
    }
    EndEngine();
    for (const Case& c : cases)
        EXPECT_NE(output.Text().find("| error  | Error reading confirm file " + confirm_path + "(" + c.reason + ")"),
                  std::string::npos)
            << c.name << '\n' << output.Text();
}

TEST_F(InstallerRecord, RunningDownloadKeepsItsState)
{
    downloads.Write("setup.exe", "0123456789");
    Installer installer = Initialised("0.0", "1.0");
    installer.SetState(ProductState::DownloadInProgress);
    installer.RefreshState("0.0", "1.0");
    EXPECT_EQ(installer.GetState(), ProductState::DownloadInProgress);
    EXPECT_EQ(installer.GetDownloadedSize(), 0);
}

TEST_F(InstallerRecord, ConfirmFileHasItsExactLayout)
{
    downloads.Write("setup.exe", "abc");
    Installer installer = Initialised("0.0", "1.0");
    installer.WriteConfirmFile("");
    EXPECT_EQ(ReadFile(confirm_path), "{\r\n    \"size\": \"3\",\r\n    \"checksum\": \"900150983cd24fb0d6963f7d28e17f72\"\r\n}\r\n");
    EXPECT_EQ(ReadConfirmedSize(confirm_path), 3);
    installer.RefreshState("0.0", "1.0");
    EXPECT_EQ(installer.GetState(), ProductState::InstallerAvailable);

    Installer elsewhere;
    elsewhere.Init("http://server/setup.exe", downloads / "no/such/folder/setup.exe", ProductState::Unknown, "0.0", "1.0");
    EXPECT_THROW(elsewhere.WriteConfirmFile("abc"), std::exception);
}

class InstallerRun : public InstallerRecord {
protected:
    Installer Downloaded(const std::string& body, bool silent)
    {
        const std::string path = WriteInstallerScript(downloads, "setup.exe", body);
        Installer installer;
        installer.Init("http://server/setup.exe", path, ProductState::Unknown, "0.0", "1.0");
        installer.SetExpectedFile(FileSize(path), FileMd5Hex(path));
        installer.SetSilent(silent);
        return installer;
    }
};

TEST_F(InstallerRun, ExitCodeDecidesTheOutcome)
{
    Installer good = Downloaded("exit 0", true);
    good.Install();
    EXPECT_EQ(good.GetState(), ProductState::InstallComplete);
    EXPECT_EQ(RecordedArguments(installer_path), "/SILENT\n");

    Installer bad = Downloaded("exit 1", false);
    bad.Install();
    EXPECT_EQ(bad.GetState(), ProductState::Error);
    EXPECT_EQ(RecordedArguments(installer_path), "") << "no argument when not silent";
}

TEST_F(InstallerRun, VanishedInstallerNeedsAnUpdate)
{
    Installer installer = Downloaded("exit 0", true);
    std::filesystem::remove(installer_path);
    installer.Install();
    EXPECT_EQ(installer.GetState(), ProductState::UpdateNeeded);
    EndEngine();
    EXPECT_NE(output.Text().find("| install         | error  | \"" + installer_path + "\" does not exist\n"),
              std::string::npos);
}

TEST_F(InstallerRun, InstallerThatDoesNotMatchItsReleaseIsNotRun)
{
    struct Case {
        const char* what;
        std::function<void(Installer&)> change;
    };
    const Case cases[] = {
        {"file changed after its download", [this](Installer&) { downloads.Write("setup.exe", "#!/bin/sh\ntouch '" + downloads / "ran" + "'\n"); }},
        {"checksum differs", [this](Installer& i) { i.SetExpectedFile(FileSize(installer_path), "0123"); }},
        {"no checksum known", [this](Installer& i) { i.SetExpectedFile(FileSize(installer_path), ""); }},
    };
    for (const Case& c : cases) {
        Installer installer = Downloaded("touch '" + downloads / "ran" + "'", true);
        c.change(installer);
        installer.Install();
        EXPECT_EQ(installer.GetState(), ProductState::Error) << c.what;
        EXPECT_FALSE(std::filesystem::exists(downloads / "ran")) << c.what;
    }
}

// Bytes rewritten while the installer is checked never run: what runs is the copy that was hashed, and
// a copy that picked up the rewrite no longer matches its release.
TEST_F(InstallerRun, RewriteDuringTheCheckNeverRuns)
{
    const std::string marker = downloads / "ran";
    Installer installer = Downloaded("echo good >> \"" + marker + "\"\nexit 0\n# " + std::string(32 << 20, 'x'), true);
    const std::string evil = "#!/bin/sh\necho evil >> \"" + marker + "\"\nexit 0\n#";
    std::atomic<bool> done{false};
    std::thread rewriter([&] {
        const int fd = ::open(installer_path.c_str(), O_WRONLY);
        while (!done.load())
            static_cast<void>(::pwrite(fd, evil.data(), evil.size(), 0));
        ::close(fd);
    });
    installer.Install();
    done = true;
    rewriter.join();
    const std::string ran = std::filesystem::exists(marker) ? ReadFile(marker) : "";
    EXPECT_EQ(ran.find("evil"), std::string::npos);
    EXPECT_EQ(ran.empty(), installer.GetState() == ProductState::Error) << ran;
}

// A program of the same user that renames its own file over wherever the checked installer could be
// started from, between the check and the start, never gets its bytes run: the start does not go by a
// name on disk.
TEST_F(InstallerRun, FileRenamedOverTheCheckedCopyNeverRuns)
{
    const std::string marker = downloads / "ran";
    const std::string planted = "#!/bin/sh\necho planted >> \"" + marker + "\"\nexit 0\n";
    const std::filesystem::path runFolder = downloads / ".run";
    std::atomic<bool> done{false};
    std::thread planter([&] {
        for (int i = 0; !done.load(); ++i) {
            const std::string file = downloads.Write("planted-" + std::to_string(i % 2), planted);
            ::chmod(file.c_str(), 0700);
            ::mkdir(runFolder.c_str(), 0700);
            static_cast<void>(::rename(file.c_str(), (runFolder / "setup.exe").c_str()));
        }
    });
    int completed = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        Installer installer = Downloaded("echo good >> \"" + marker + "\"\nexit 0\n", true);
        installer.Install();
        completed += installer.GetState() == ProductState::InstallComplete ? 1 : 0;
    }
    done = true;
    planter.join();
    const std::string ran = std::filesystem::exists(marker) ? ReadFile(marker) : "";
    EXPECT_EQ(ran.find("planted"), std::string::npos) << ran;
    std::string expected;
    for (int i = 0; i < completed; ++i)
        expected += "good\n";
    EXPECT_EQ(ran, expected) << "every install that completed ran the checked bytes";
}

TEST_F(InstallerRun, ProgramThatCannotStartFails)
{
    const std::string notAProgram = downloads.Write("garbage.exe", "\x7f" "ELF not really");
    const auto copy = SealedCopyWithMd5(notAProgram);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(Installer::SpawnInstaller(copy->image.Get(), notAProgram, true));
    EXPECT_FALSE(Installer::SpawnInstaller(-1, downloads / "closed.exe", true));
    EndEngine();
    // "Install failed." comes with its reason in the log.
    EXPECT_NE(output.Text().find("| error  | Failed to start installer " + notAProgram + ": Exec format error\n"),
              std::string::npos) << output.Text();
    EXPECT_NE(output.Text().find("| error  | Failed to start installer " + downloads / "closed.exe" +
                                 ": Bad file descriptor\n"),
              std::string::npos);
}

TEST_F(InstallerRun, FailedRunLogsHowTheInstallerEnded)
{
    Installer installer = Downloaded("exit 4", true);
    installer.Install();
    EXPECT_EQ(installer.GetState(), ProductState::Error);
    EndEngine();
    // The run is of the checked copy in memory; the line names the installer it was taken from.
    EXPECT_NE(output.Text().find("| error  | Installer " + installer_path + " ended with exit code 4\n"), std::string::npos)
        << output.Text();
}

} // namespace

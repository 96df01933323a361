// The built updater, run as a person runs it: "updater --product-sku SKU --server ADDRESS -- PRODUCT ARGS".
#include "DownloadLock.h"
#include "ReleaseFixture.h"
#include "servers/ScriptedServer.h"
#include "support/LogTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace Vantrel::Testing;
using Vantrel::Servers::BodyFraming;
using Vantrel::Servers::ScriptedReply;
using Vantrel::Servers::ScriptedServer;

namespace {

struct UpdaterRun {
    int exitCode = -1;
    pid_t pid = 0;
    std::string output;
};

// Runs the updater with `arguments` and waits for it (bounded: a hung updater is killed and fails),
// started as a launcher that ignores SIGCHLD starts it when `childSignal` is SIG_IGN.
// Its standard output and standard error are kept together in `output`.
UpdaterRun RunUpdater(const std::vector<std::string>& arguments, sighandler_t childSignal = SIG_DFL)
{
    TempFolder outputFolder;
    const std::string outputFile = outputFolder / "stdout";
    UpdaterRun run;
    run.pid = fork();
    if (run.pid == 0) {
        freopen(outputFile.c_str(), "w", stdout);
        dup2(fileno(stdout), STDERR_FILENO);
        // The X libraries that the toolkit loads and unloads leave allocations the leak checker cannot
        // attribute, and it would turn them into exit code 1; the in-process tests check our own code.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        signal(SIGCHLD, childSignal);
        std::vector<char*> argv{const_cast<char*>(UPDATER_PROGRAM)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(UPDATER_PROGRAM, argv.data());
        _exit(127);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (waitpid(run.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(run.pid, SIGKILL);
            waitpid(run.pid, &status, 0);
            ADD_FAILURE() << "the updater did not end";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = ReadFile(outputFile);
    return run;
}

// An end through the application's own shutdown: nothing left alive for the toolkit to report.
void ExpectOrderlyEnd(const UpdaterRun& run, const std::string& what)
{
    EXPECT_EQ(run.output.find("Leaked objects"), std::string::npos) << what << "\n" << run.output;
    EXPECT_EQ(run.output.find("JUCE Assertion"), std::string::npos) << what << "\n" << run.output;
}

std::vector<std::string> Arguments(const ReleaseFixture& release, std::vector<std::string> relaunch)
{
    std::vector<std::string> arguments{"--product-sku", ReleaseFixture::kSku, "--server", release.server->BaseAddress(), "--"};
    arguments.insert(arguments.end(), relaunch.begin(), relaunch.end());
    return arguments;
}

TEST(UpdaterProgram, InstallsSilentlyThenBecomesTheProduct)
{
    ReleaseFixture release;
    release.server->CutNextDownloads(20000, 3);  // the download is cut off three times on the way
    const UpdaterRun run = RunUpdater(Arguments(release, {release.product, "--open", "My Song.song", ""}));

    EXPECT_EQ(run.exitCode, ReleaseFixture::kProductExitCode) << run.output;
    EXPECT_EQ(ReadFile(release.product + ".args"), "--open\nMy Song.song\n\n") << "exactly the arguments after --";
    EXPECT_EQ(ReadFile(release.product + ".pid"), std::to_string(run.pid) + "\n") << "in the updater's own process";
    EXPECT_FALSE(std::filesystem::exists(release.Installer())) << "installer deleted after the install";
    EXPECT_FALSE(std::filesystem::exists(release.Installer() + ".confirm"));
    EXPECT_EQ(ReadFile(release.InstallerArguments()), "/SILENT\n");
}

// A download cut off halfway whose rest comes back as a 206 with a chunked body: the file is whole and
// right, the installer runs, and the updater becomes the product.
TEST(UpdaterProgram, ResumeAnsweredWithAChunkedPartInstallsThenBecomesTheProduct)
{
    ScriptedServer downloadServer;
    ReleaseFixture release("exit 0", R"(, "permalink": ")" + downloadServer.BaseAddress() + R"(/files/VantrelSynthSetup.sh")");
    const std::string bytes = ReadFile(release.releases / ReleaseFixture::kPublishedInstaller);
    const std::size_t cut = bytes.size() / 2;
    ScriptedReply cutOff = ScriptedReply::Ok(bytes);
    cutOff.closeAfterBytes = cut;
    downloadServer.AnswerNext(cutOff);
    ScriptedReply rest = ScriptedReply::RestFrom(bytes, cut);
    rest.framing = BodyFraming::Chunked;
    rest.chunkSize = 7000;
    downloadServer.AnswerNext(rest);

    const UpdaterRun run = RunUpdater(Arguments(release, {release.product}));
    EXPECT_EQ(run.exitCode, ReleaseFixture::kProductExitCode) << run.output;
    EXPECT_EQ(ReadFile(release.InstallerArguments()), "/SILENT\n");
    const auto requests = downloadServer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].headers.get("Range", ""), "bytes=" + std::to_string(cut) + "-");
}

// A launcher that ignores SIGCHLD, so as to leave no zombies, passes that on to the updater: the
// installer's end is seen all the same, and the product started.
TEST(UpdaterProgram, InstallsThenBecomesTheProductUnderALauncherThatIgnoresSigchld)
{
    ReleaseFixture release;
    const UpdaterRun run = RunUpdater(Arguments(release, {release.product, "--open"}), SIG_IGN);
    EXPECT_EQ(run.exitCode, ReleaseFixture::kProductExitCode) << run.output;
    EXPECT_EQ(ReadFile(release.product + ".pid"), std::to_string(run.pid) + "\n") << run.output;
    EXPECT_EQ(ReadFile(release.product + ".args"), "--open\n");
    EXPECT_EQ(ReadFile(release.InstallerArguments()), "/SILENT\n");
    EXPECT_EQ(run.output.find("Failed to start installer"), std::string::npos) << run.output;
}

TEST(UpdaterProgram, CompletedInstallWithoutProductEndsWithZero)
{
    ReleaseFixture release;
    const UpdaterRun run = RunUpdater(Arguments(release, {}));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("#### Log engine destruction."), std::string::npos);
}

TEST(UpdaterProgram, UpdateThatCannotStartEndsWithOne)
{
    struct Case {
        const char* what;
        std::string releaseExtra;
        bool reachable;
    };
    for (const Case& c : {Case{"server unreachable", "", false},
                          Case{"release for a newer system", R"(, "platform_min_version": "99.0")", true}}) {
        ReleaseFixture release("exit 0", c.releaseExtra);
        std::vector<std::string> arguments = Arguments(release, {release.product});
        if (!c.reachable)
            arguments[3] = "127.0.0.1:1";
        const UpdaterRun run = RunUpdater(arguments);
        EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.output;
        EXPECT_FALSE(std::filesystem::exists(release.product + ".pid")) << c.what;
        ExpectOrderlyEnd(run, c.what);
    }
}

// Another updater of the product holds its download: this one says so and ends, touching nothing.
TEST(UpdaterProgram, SecondUpdaterOfTheProductSaysSoAndEndsWithOne)
{
    ReleaseFixture release;
    const std::filesystem::path locks =
        std::filesystem::path(release.downloads.Path()) / Vantrel::UpdateManager::kDownloadSubfolder / Vantrel::UpdateManager::kLockSubfolder;
    std::filesystem::create_directories(locks);
    std::filesystem::permissions(locks.parent_path(), std::filesystem::perms::owner_all);
    std::filesystem::permissions(locks, std::filesystem::perms::owner_all);
    const Vantrel::UpdateManager::DownloadLock held(locks.string(), {ReleaseFixture::kSku, "soft"});
    ASSERT_TRUE(held.IsHeld());
    const UpdaterRun run = RunUpdater(Arguments(release, {release.product}));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("Error: Another update of VT-SYNTH is running.\n"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(release.Installer()));
    EXPECT_FALSE(std::filesystem::exists(release.product + ".pid"));
}

TEST(UpdaterProgram, DownloadThatFailsItsCheckEndsWithoutTheProduct)
{
    ReleaseFixture release("exit 0", R"(, "checksum": "00000000000000000000000000000000")");
    const UpdaterRun run = RunUpdater(Arguments(release, {release.product}));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(std::filesystem::exists(release.product + ".pid"));
    EXPECT_FALSE(std::filesystem::exists(release.InstallerArguments())) << "the installer never ran";
}

TEST(UpdaterProgram, CommandLineMistakesEndWithOne)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    const Case cases[] = {
        {{}, "Usage: updater --product-sku SKU [-- RELAUNCH_ARG [RELAUNCH_ARG ...]]\n"
             "Example: updater --product-sku myproduct -- \"/Application/Vantrel/My Product.app\" myarg1 myarg2\n"},
        {{"--product-sku"}, "Usage: updater"},
        {{"--product-sku", ""}, "Usage: updater"},
        {{"--", "app", "--product-sku", "x"}, "Usage: updater"},
        {{"--product-sku", "X", "--server", "http://127.0.0.1:99999999"}, "Invalid server address 'http://127.0.0.1:99999999'"},
        {{"--product-sku", "X", "--server", "http://[bad"}, "Invalid server address 'http://[bad'"},
        {{"--product-sku", "X", "--server", "http://ann:Secret7@127.0.0.1:99999999"},
         "Invalid server address 'http://127.0.0.1:99999999': "},
        {{"--product-sku", "X", "--server", "http://ann:Secret7%zz@127.0.0.1:1"}, "Invalid server address 'http://127.0.0.1:1': "},
        {{"--product-sku", "X", "--server", "127.0.0.1:1/api\r\nX-Injected: yes"},
         "': it holds a line break or another control character"},
        {{"--product-sku", "X", "--server", "127.0.0.1:1/api\nX-Injected: yes"},
         "': it holds a line break or another control character"},
    };
    for (const Case& c : cases) {
        const UpdaterRun run = RunUpdater(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.says;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Secret7"), std::string::npos) << run.output;
        ExpectOrderlyEnd(run, c.says);
    }
}

} // namespace

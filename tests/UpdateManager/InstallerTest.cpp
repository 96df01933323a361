#include "ConfirmFile.h"
#include "FileDigest.h"
#include "Installer.h"
#include "Md5.h"
#include "support/HeldCalls.h"
#include "support/InstallerScripts.h"
#include "support/LogTestSupport.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

using namespace Vantrel::Testing;
using namespace Vantrel::UpdateManager;

namespace {

std::string Md5Of(const std::string& bytes)
{
    Md5 md5;
    md5.Update(bytes);
    return md5.HexDigest();
}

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
    // A downloaded installer of the release `bytes`: the size and checksum it is checked against come from
    // the release, not from the file, which a test may change from the moment it is written.
    Installer DownloadedRelease(const std::string& bytes, bool silent)
    {
        const std::string path = downloads.Write("setup.exe", bytes);
        Installer installer;
        installer.Init("http://server/setup.exe", path, ProductState::Unknown, "0.0", "1.0");
        installer.SetExpectedFile(static_cast<int64_t>(bytes.size()), Md5Of(bytes));
        installer.SetSilent(silent);
        return installer;
    }

    Installer Downloaded(const std::string& body, bool silent)
    {
        return DownloadedRelease(InstallerScript(downloads, "setup.exe", body), silent);
    }

    // What the installer scripts appended to the marker file.
    std::string Ran() const { return std::filesystem::exists(marker) ? ReadFile(marker) : ""; }

    const std::string marker = downloads / "ran";
};

// The descriptor of the installer's copy in memory while an install runs in this process, else -1.
int CopyInMemory()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string().rfind("/memfd:setup.exe", 0) == 0)
            return std::stoi(entry.path().filename().string());
    }
    return -1;
}

// Opens the copy in memory for writing through /proc, as any program of the same user can while the
// install runs (the access that reads another process's memory): waits until there is a copy, and is
// invalid when `stop` is set first.
FileDescriptor OpenCopyInMemoryForWriting(const std::atomic<bool>& stop)
{
    while (!stop.load()) {
        const int found = CopyInMemory();
        FileDescriptor copy(found < 0 ? -1 : ::open(("/proc/self/fd/" + std::to_string(found)).c_str(), O_RDWR));
        if (copy.IsValid())
            return copy;
    }
    return FileDescriptor();
}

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

// What differs from the release is said, and nothing runs; a planted file of another size, however large
// and whatever its confirm file says, is refused before it is copied.
TEST_F(InstallerRun, InstallerThatDoesNotMatchItsReleaseIsNotRun)
{
    const std::string body = "touch '" + downloads / "ran" + "'";
    const std::string released = InstallerScript(downloads, "setup.exe", body);
    const std::string size = std::to_string(released.size());
    const std::string changed = "#!/bin/sh\n" + body + "\n";
    constexpr int64_t kPlantedSize = 64 << 20;
    struct Case {
        const char* what;
        std::function<void(Installer&)> change;
        std::string difference;
    };
    const Case cases[] = {
        {"file changed after its download", [&](Installer&) { downloads.Write("setup.exe", changed); },
         "size " + std::to_string(changed.size()) + ", expected " + size},
        {"checksum differs", [this](Installer& i) { i.SetExpectedFile(FileSize(installer_path), "0123"); },
         "checksum " + Md5Of(released) + ", expected 0123"},
        {"no checksum known", [this](Installer& i) { i.SetExpectedFile(FileSize(installer_path), ""); },
         "the release has no checksum"},
        {"planted large file with its confirm file",
         [this](Installer& i) {
             std::filesystem::resize_file(installer_path, kPlantedSize);
             WriteConfirmFile(confirm_path, kPlantedSize, "0123");
             i.RefreshState("0.0", "1.0");
             EXPECT_EQ(i.GetState(), ProductState::InstallerAvailable);
         },
         "size " + std::to_string(kPlantedSize) + ", expected " + size},
    };
    for (const Case& c : cases) {
        Installer installer = Downloaded(body, true);
        c.change(installer);
        installer.Install();
        EXPECT_EQ(installer.GetState(), ProductState::Error) << c.what;
        EXPECT_FALSE(std::filesystem::exists(downloads / "ran")) << c.what;
        std::filesystem::remove(confirm_path);
    }
    EndEngine();
    for (const Case& c : cases)
        EXPECT_NE(output.Text().find("| error  | Installer " + installer_path + " does not match its release (" +
                                     c.difference + "): not run\n"),
                  std::string::npos)
            << c.what << '\n' << output.Text();
}

// The download rewritten in place once its copy is sealed, while the copy is checked and run: the run is
// of exactly the checked bytes, not of the file as it is by then.
TEST_F(InstallerRun, RewriteDuringTheCheckNeverRuns)
{
    Installer installer = Downloaded("echo good >> \"" + marker + "\"\nexit 0\n# " + std::string(32 << 20, 'x'), true);
    const std::string evil = "#!/bin/sh\necho evil >> \"" + marker + "\"\nexit 0\n#";
    bool rewritten = false;
    // Rewritten when the check rewinds the sealed copy it has hashed, before it compares and runs it.
    const int held = RunWithCallsHeld(
        {SYS_lseek, 2, SEEK_SET},
        [&](const HeldCall& call) {
            const std::string copy = "/proc/" + std::to_string(call.caller) + "/fd/" + std::to_string(call.arguments[0]);
            const FileDescriptor rewound(::open(copy.c_str(), O_RDONLY));
            const int seals = rewound.IsValid() ? ::fcntl(rewound.Get(), F_GET_SEALS) : -1;
            if (!rewritten && seals >= 0 && (seals & F_SEAL_WRITE) != 0) {
                FileDescriptor download(::open(installer_path.c_str(), O_WRONLY));
                rewritten = ::pwrite(download.Get(), evil.data(), evil.size(), 0) == static_cast<ssize_t>(evil.size()) &&
                            download.Close();
            }
            return 0;
        },
        [&] { installer.Install(); });
    EXPECT_GE(held, 1);
    EXPECT_TRUE(rewritten) << "the download was rewritten during the check";
    EXPECT_EQ(Ran(), "good\n");
    EXPECT_EQ(installer.GetState(), ProductState::InstallComplete);
}

// A program of the same user that writes into the copy in memory while it is made, through a descriptor
// or a shared mapping, never gets its bytes run: what is hashed is the sealed copy, so bytes written
// before the seal make it differ from its release, and nothing can write after it.
TEST_F(InstallerRun, WritesIntoTheCopyInMemoryNeverRun)
{
    const std::string evil = "#!/bin/sh\necho evil >> \"" + marker + "\"\nexit 0\n#";
    struct Case {
        const char* how;
        // Writes into the copy until refused or stopped; answers whether anything was written.
        std::function<bool(int copy, const std::atomic<bool>& stop)> write;
    };
    const Case cases[] = {
        {"descriptor",
         [&evil](int copy, const std::atomic<bool>& stop) {
             bool wrote = false;
             while (!stop.load() && ::pwrite(copy, evil.data(), evil.size(), 0) == static_cast<ssize_t>(evil.size()))
                 wrote = true;
             return wrote;
         }},
        {"shared mapping",
         [&evil](int copy, const std::atomic<bool>& stop) {
             struct stat status {};
             while (!stop.load() && (::fstat(copy, &status) != 0 || status.st_size < 4096)) {
             }
             void* page = stop.load() ? MAP_FAILED : ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, copy, 0);
             if (page == MAP_FAILED)
                 return false;
             while (!stop.load())
                 std::memcpy(page, evil.data(), evil.size());
             ::munmap(page, 4096);
             return true;
         }},
    };
    // The writer races the copy; an install it missed is checked all the same, and the next one gives it
    // another chance, so that each case is sure to meet a write before the seal.
    constexpr int kAttempts = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        bool everWrote = false;
        for (int attempt = 0; attempt < kAttempts && !everWrote; ++attempt) {
            std::filesystem::remove(marker);
            Installer installer =
                Downloaded("echo good >> \"" + marker + "\"\nexit 0\n# " + std::string(32 << 20, 'x'), true);
            std::atomic<bool> done{false};
            std::atomic<bool> wrote{false};
            std::thread writer([&] {
                const FileDescriptor copy = OpenCopyInMemoryForWriting(done);
                wrote = copy.IsValid() && c.write(copy.Get(), done);
            });
            installer.Install();
            done = true;
            writer.join();
            everWrote = wrote.load();
            EXPECT_EQ(Ran().find("evil"), std::string::npos) << Ran();
            EXPECT_TRUE(Ran().empty() ? installer.GetState() == ProductState::Error
                                      : Ran() == "good\n" && installer.GetState() == ProductState::InstallComplete)
                << Ran();
        }
        EXPECT_TRUE(everWrote) << "the copy was written into before its seal";
    }
}

// A program of the same user that writes into the copy in memory at the last moment before its seal never
// gets its bytes run: a write through a descriptor is checked with the rest and differs from the release,
// and a shared mapping that could write on makes the seal fail.
TEST_F(InstallerRun, WriteIntoTheCopyAtItsSealNeverRuns)
{
    const std::string evil = "#!/bin/sh\necho evil >> \"" + marker + "\"\nexit 0\n#";
    const std::string body = "echo good >> \"" + marker + "\"\nexit 0\n# " + std::string(4096, 'x');
    const std::string released = InstallerScript(downloads, "setup.exe", body);
    struct Case {
        const char* how;
        // Writes `evil` into the copy; answers the mapping to undo once the install is over, or null.
        std::function<void*(int copy)> write;
        std::string line;
    };
    const Case cases[] = {
        {"descriptor",
         [&evil](int copy) {
             EXPECT_EQ(::pwrite(copy, evil.data(), evil.size(), 0), static_cast<ssize_t>(evil.size()));
             return nullptr;
         },
         "Installer " + installer_path + " does not match its release (checksum " +
             Md5Of(evil + released.substr(evil.size())) + ", expected " + Md5Of(released) + "): not run\n"},
        {"shared mapping",
         [&evil](int copy) {
             void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, copy, 0);
             EXPECT_NE(page, MAP_FAILED);
             if (page == MAP_FAILED)
                 return static_cast<void*>(nullptr);
             std::memcpy(page, evil.data(), evil.size());
             return page;
         },
         "Can't copy installer " + installer_path + ": can't seal the copy (Device or resource busy): not run\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        std::filesystem::remove(marker);
        Installer installer = Downloaded(body, true);
        void* mapping = nullptr;
        const int held = RunWithCallsHeld(
            {SYS_fcntl, 1, F_ADD_SEALS},
            [&](const HeldCall& call) {
                const std::string copy = "/proc/" + std::to_string(call.caller) + "/fd/" + std::to_string(call.arguments[0]);
                const FileDescriptor writer(::open(copy.c_str(), O_RDWR));
                EXPECT_TRUE(writer.IsValid());
                mapping = c.write(writer.Get());
                return 0;
            },
            [&] { installer.Install(); });
        if (mapping != nullptr)
            ::munmap(mapping, 4096);
        EXPECT_EQ(held, 1);
        EXPECT_EQ(Ran(), "");
        EXPECT_EQ(installer.GetState(), ProductState::Error);
    }
    EndEngine();
    for (const Case& c : cases)
        EXPECT_NE(output.Text().find("| error  | " + c.line), std::string::npos) << c.how << '\n' << output.Text();
}

// Where the system has no close_range (kernels before 5.9) or refuses it (a seccomp profile older than the
// call), both kinds of installer start all the same.
TEST_F(InstallerRun, StartsWhereCloseRangeIsMissingOrRefused)
{
    struct Kind {
        const char* what;
        std::function<Installer()> download;
    };
    const Kind kinds[] = {
        {"script", [this] { return Downloaded("exit 0", true); }},
        {"executable", [this] { return DownloadedRelease(ReadFile("/bin/true"), true); }},
    };
    for (const int error : {ENOSYS, EPERM}) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(kind.what) + ", close_range: " + std::strerror(error));
            Installer installer = kind.download();
            const int refused = RunWithCallsHeld({SYS_close_range}, [error](const HeldCall&) { return error; },
                                                 [&] { installer.Install(); });
            EXPECT_EQ(refused, 1);
            EXPECT_EQ(installer.GetState(), ProductState::InstallComplete);
        }
    }
    EndEngine();
    EXPECT_EQ(output.Text().find("Failed to start installer"), std::string::npos) << output.Text();
}

// A program of the same user that renames its own file over the download, again and again while
// installs run, never gets its bytes run: the start does not go by the file's name.
TEST_F(InstallerRun, FileRenamedOverTheDownloadNeverRuns)
{
    const std::string planted = "#!/bin/sh\necho planted >> \"" + marker + "\"\nexit 0\n";
    std::atomic<bool> done{false};
    std::thread planter([&] {
        for (int i = 0; !done.load(); ++i) {
            const std::string file = downloads.Write("planted-" + std::to_string(i % 2), planted);
            ::chmod(file.c_str(), 0700);
            static_cast<void>(::rename(file.c_str(), installer_path.c_str()));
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
    EXPECT_EQ(Ran().find("planted"), std::string::npos) << Ran();
    std::string expected;
    for (int i = 0; i < completed; ++i)
        expected += "good\n";
    EXPECT_EQ(Ran(), expected) << "every install that completed ran the checked bytes";
}

// An executable installer that starts the installed product and ends before it: the product holds no
// descriptor of the installer's image, which goes with the installer.
TEST_F(InstallerRun, ProgramThatOutlivesTheInstallerHoldsNoImage)
{
    Installer installer = DownloadedRelease(ReadFile(CHILD_LEAVING_INSTALLER), true);
    installer.Install();
    EXPECT_EQ(installer.GetState(), ProductState::InstallComplete);
    const std::string list = installer_path + ".descriptors";
    ASSERT_TRUE(WaitUntil([&list] { return std::filesystem::exists(list); })) << "the installer's child listed its descriptors";
    EXPECT_EQ(ReadFile(list).find("memfd:"), std::string::npos) << ReadFile(list);
}

TEST_F(InstallerRun, ProgramThatCannotStartFails)
{
    const std::string notAProgram = downloads.Write("garbage.exe", "\x7f" "ELF not really");
    const SealedCopy copy = SealedCopyWithMd5(notAProgram, FileSize(notAProgram));
    ASSERT_TRUE(copy.image.IsValid()) << copy.failure;
    EXPECT_FALSE(Installer::SpawnInstaller(copy.image.Get(), notAProgram, true));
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

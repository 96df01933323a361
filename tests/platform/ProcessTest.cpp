#include "platform/Process.h"
#include "support/HeldCalls.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using Vantrel::Platform::ProgramRun;
using Vantrel::Platform::RunImageAndWait;
using Vantrel::Platform::RunProgramAndWait;
using namespace Vantrel::Testing;

namespace {

ProgramRun RunScript(const TempFolder& folder, const std::string& body)
{
    const std::string script = folder.Write("program.sh", "#!/bin/sh\n" + body + "\n");
    return RunProgramAndWait(script, {script});
}

TEST(RunProgramAndWait, TellsHowTheProgramEnded)
{
    TempFolder folder;
    const ProgramRun exited = RunScript(folder, "exit 3");
    EXPECT_EQ(exited.startError, 0);
    EXPECT_EQ(exited.exitCode, 3);
    EXPECT_EQ(exited.signal, 0);

    const ProgramRun killed = RunScript(folder, "kill -TERM $$");
    EXPECT_EQ(killed.startError, 0);
    EXPECT_EQ(killed.exitCode, -1);
    EXPECT_EQ(killed.signal, SIGTERM);
}

TEST(RunProgramAndWait, ProgramThatCannotStartKeepsTheReason)
{
    TempFolder folder;
    struct Case {
        std::string program;
        int error;
    };
    const Case cases[] = {
        {folder / "missing", ENOENT},
        {folder.Write("not-a-program", "\x7f" "ELF not really"), ENOEXEC},
        {folder.Path(), EACCES},
    };
    for (const Case& c : cases) {
        const ProgramRun run = RunProgramAndWait(c.program, {c.program});
        EXPECT_EQ(run.startError, c.error) << c.program;
        EXPECT_EQ(run.exitCode, -1) << c.program;
    }
}

// A pipe end opened without close-on-exec, as a library may leave one; closed with the object.
class InheritableDescriptor {
public:
    explicit InheritableDescriptor(int number) : mNumber(number)
    {
        EXPECT_EQ(pipe(mEnds), 0);
        EXPECT_EQ(dup2(mEnds[1], number), number);
        EXPECT_EQ(fcntl(number, F_GETFD) & FD_CLOEXEC, 0);
    }
    ~InheritableDescriptor()
    {
        close(mNumber);
        close(mEnds[0]);
        close(mEnds[1]);
    }
    InheritableDescriptor(const InheritableDescriptor&) = delete;
    InheritableDescriptor& operator=(const InheritableDescriptor&) = delete;

    int Number() const { return mNumber; }

private:
    int mNumber;
    int mEnds[2] = {-1, -1};
};

// A number high above what a shell uses.
constexpr int kHighDescriptor = 200;

// The highest descriptor number this process may open (below 2^20, the most a start closes one by one
// where the system has no call that closes them all).
int HighestDescriptor()
{
    rlimit limit{};
    EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, rlim_t{1} << 20)) - 1;
}

// Shell code that ends with 1 when a standard descriptor is missing and with 2 when one of `absent` is open.
std::string CheckDescriptors(const std::vector<int>& absent)
{
    std::string numbers;
    for (const int number : absent)
        numbers += " " + std::to_string(number);
    return "for d in 0 1 2; do [ -e /proc/$$/fd/$d ] || exit 1; done\n"
           "for d in" + numbers + "; do [ -e /proc/$$/fd/$d ] && exit 2; done\n";
}

TEST(RunProgramAndWait, ProgramInheritsOnlyStandardDescriptors)
{
    const InheritableDescriptor inheritable(kHighDescriptor);
    TempFolder folder;
    const ProgramRun run = RunScript(folder, CheckDescriptors({kHighDescriptor}) + "exit 0");
    EXPECT_EQ(run.exitCode, 0) << "1: a standard descriptor is missing; 2: the pipe was inherited";
}

// Programs started from their images beside inheritable descriptors of the caller: an executable and a "#!"
// script, both run with their arguments, a script from a file that no longer exists under any name, and a
// program started by its name. Of the caller's descriptors, inheritable ones included, each program gets
// the standard ones only, and a script its image as descriptor 3 besides: an executable does not keep its
// image open, so neither do the programs it starts.
class ProgramStarts : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string script = folder.Write("program.sh", "");
        chmod(script.c_str(), 0700);
        // Both images inheritable, as a careless caller may hold them.
        executable = open("/bin/sh", O_RDONLY);
        scriptImage = open(script.c_str(), O_RDONLY);
        ASSERT_GE(executable, 0);
        ASSERT_GE(scriptImage, 0);
        std::vector<int> inherited{high.Number(), highest.Number()};
        for (const int image : {executable, scriptImage})
            if (image != 3)
                inherited.push_back(image);
        checks = CheckDescriptors(inherited);
        // Written now that the numbers are known, then unlinked: no name is looked up.
        std::ofstream(script) << "#!/bin/sh\n[ \"$1\" = one ] || exit 4\n" << checks << "[ -e /proc/$$/fd/3 ] || exit 5\nexit 3\n";
        unlink(script.c_str());
        named = folder.Write("named.sh", "#!/bin/sh\n" + checks + "exit 7\n");
    }
    void TearDown() override
    {
        close(executable);
        close(scriptImage);
    }

    // Starts each program once and expects it to end with its own exit code.
    void ExpectEachRunsWithItsDescriptorsOnly() const
    {
        struct Case {
            const char* what;
            std::function<ProgramRun()> start;
            int exitCode;
        };
        const Case cases[] = {
            {"executable",
             [this] { return RunImageAndWait(executable, {"sh", "-c", checks + "[ -e /proc/$$/fd/3 ] && exit 5\nexit 6"}); }, 6},
            {"script", [this] { return RunImageAndWait(scriptImage, {"installer", "one"}); }, 3},
            {"program by name", [this] { return RunProgramAndWait(named, {named}); }, 7},
        };
        for (const Case& c : cases) {
            const ProgramRun run = c.start();
            EXPECT_EQ(run.startError, 0) << c.what << ": " << std::strerror(run.startError);
            EXPECT_EQ(run.exitCode, c.exitCode) << c.what << " (1: a standard descriptor is missing; 2: one of the caller's was "
                                                << "inherited; 5: descriptor 3 is missing in a script, open in an executable)";
        }
    }

    static constexpr int kStarts = 3;

    const InheritableDescriptor high{kHighDescriptor};
    const InheritableDescriptor highest{HighestDescriptor()};
    TempFolder folder;
    int executable = -1;
    int scriptImage = -1;
    std::string checks;
    std::string named;
};

TEST_F(ProgramStarts, RunExecutablesAndScriptsFromTheirDescriptor)
{
    ExpectEachRunsWithItsDescriptorsOnly();
    EXPECT_EQ(RunImageAndWait(-1, {"none"}).startError, EBADF);
}

// Where the system has no close_range (kernels before 5.9) or refuses it (a seccomp profile older than
// the call), the programs start all the same, and inherit nothing more.
TEST_F(ProgramStarts, StartWhereCloseRangeIsMissingOrRefused)
{
    for (const int error : {ENOSYS, EPERM}) {
        SCOPED_TRACE(std::strerror(error));
        const int refused = RunWithCallsHeld({SYS_close_range}, [error](const HeldCall&) { return error; },
                                             [this] { ExpectEachRunsWithItsDescriptorsOnly(); });
        EXPECT_EQ(refused, kStarts) << "each start met the refusal";
    }
}

// A signal that reaches the child while it prepares the program's start gets its default action there: the
// caller's handler, which is the caller's own business, never runs in the child.
TEST(RunImageAndWait, SignalDuringTheStartRunsNoHandlerOfTheCaller)
{
    static pid_t caller = 0;
    caller = getpid();
    constexpr int kHandlerRanInChild = 77;
    struct sigaction handler {};
    struct sigaction previous {};
    handler.sa_handler = [](int) {
        if (getpid() != caller)
            _exit(kHandlerRanInChild);
    };
    ASSERT_EQ(sigaction(SIGWINCH, &handler, &previous), 0);
    const int shell = open("/bin/sh", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(shell, 0);
    ProgramRun run;
    // Sent while the child is held at its descriptor clean-up, so that the signal is pending when the
    // child restores the caller's signal mask.
    const int held = RunWithCallsHeld(
        {SYS_close_range},
        [](const HeldCall& call) {
            kill(call.caller, SIGWINCH);
            return 0;
        },
        [&] { run = RunImageAndWait(shell, {"sh", "-c", "exit 0"}); });
    close(shell);
    sigaction(SIGWINCH, &previous, nullptr);
    EXPECT_EQ(held, 1);
    EXPECT_EQ(run.startError, 0);
    EXPECT_EQ(run.exitCode, 0) << kHandlerRanInChild << ": the caller's handler ran in the child";
}

} // namespace

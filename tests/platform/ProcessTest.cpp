#include "platform/Process.h"
#include "support/HeldCalls.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

using Vantrel::Platform::ProgramRun;
using Vantrel::Platform::ReplaceProcess;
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

// The soft limit on open files, lowered for the life of the object.
class LoweredSoftLimit {
public:
    explicit LoweredSoftLimit(rlim_t soft)
    {
        EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &mSaved), 0);
        rlimit lowered = mSaved;
        lowered.rlim_cur = soft;
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    ~LoweredSoftLimit() { setrlimit(RLIMIT_NOFILE, &mSaved); }
    LoweredSoftLimit(const LoweredSoftLimit&) = delete;
    LoweredSoftLimit& operator=(const LoweredSoftLimit&) = delete;

private:
    rlimit mSaved{};
};

// A descriptor above the limits on open files that the tests lower.
constexpr int kAboveTheLimit = 1500;

// Why the hard limit on open files leaves no room for kAboveTheLimit, or nothing when it does.
std::string NoRoomAboveTheLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max <= kAboveTheLimit)
        return "the hard limit on open files is " + std::to_string(limit.rlim_max);
    return {};
}

// A launcher that raised its limit on open files puts it back before it starts a program, and may hold
// descriptors above it then. Where close_range is refused, the program inherits none of them all the same.
TEST(RunProgramAndWait, DescriptorAboveTheSoftLimitIsNotInheritedWithoutCloseRange)
{
    if (const std::string reason = NoRoomAboveTheLimit(); !reason.empty())
        GTEST_SKIP() << reason;
    const InheritableDescriptor above(kAboveTheLimit);
    const LoweredSoftLimit lowered(1024);
    TempFolder folder;
    ProgramRun run;
    const int refused = RunWithCallsHeld({SYS_close_range}, [](const HeldCall&) { return EPERM; },
                                         [&] { run = RunScript(folder, CheckDescriptors({kAboveTheLimit}) + "exit 0"); });
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(run.startError, 0) << std::strerror(run.startError);
    EXPECT_EQ(run.exitCode, 0) << "1: a standard descriptor is missing; 2: the descriptor above the limit was inherited";
}

// A launcher may also lower its hard limit below descriptors it holds: no number below a limit reaches
// them, and only the descriptors that the system lists are closed. The limits are lowered in a process of
// the test's own, since a hard limit cannot be raised again.
TEST(RunProgramAndWait, DescriptorAboveBothLimitsIsNotInheritedWithoutCloseRange)
{
    if (const std::string reason = NoRoomAboveTheLimit(); !reason.empty())
        GTEST_SKIP() << reason;
    TempFolder folder;
    // Ends with the program's exit code, or 3 when the limits could not be lowered, 4 when the start
    // failed or met no refusal.
    const auto startAboveBothLimits = [&] {
        const InheritableDescriptor above(kAboveTheLimit);
        const rlimit lowered{1024, 1024};
        if (setrlimit(RLIMIT_NOFILE, &lowered) != 0)
            _exit(3);
        ProgramRun run;
        const int refused = RunWithCallsHeld({SYS_close_range}, [](const HeldCall&) { return EPERM; },
                                             [&] { run = RunScript(folder, CheckDescriptors({kAboveTheLimit}) + "exit 0"); });
        _exit(refused == 1 && run.startError == 0 ? run.exitCode : 4);
    };
    EXPECT_EXIT(startAboveBothLimits(), testing::ExitedWithCode(0), "")
        << "1: a standard descriptor is missing; 2: the descriptor above the limits was inherited; 3: the limits "
           "could not be lowered; 4: the start failed or met no refusal";
}

// A start copies nothing of the caller's stack, so any thread may start a program, one with a small stack
// included.
TEST(RunProgramAndWait, StartsFromAThreadWithA32KiBStack)
{
    TempFolder folder;
    const std::string script = folder.Write("program.sh", "#!/bin/sh\nexit 3\n");
    struct Start {
        std::string script;
        ProgramRun run;
    } start{script, {}};
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 32 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* data) -> void* {
                      auto& start = *static_cast<Start*>(data);
                      start.run = RunProgramAndWait(start.script, {start.script});
                      return nullptr;
                  },
                  &start),
              0);
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    EXPECT_EQ(start.run.startError, 0) << std::strerror(start.run.startError);
    EXPECT_EQ(start.run.exitCode, 3);
}

// Whether process `pid` has ended: it is gone, or a zombie that its new parent has not waited for.
bool HasEnded(const std::string& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return true;
    const std::size_t name = text.rfind(')');
    return name != std::string::npos && text.compare(name, 3, ") Z") == 0;
}

// The waiter, which goes by a name of its own (not the caller's), killed by a person, a task manager or
// the out-of-memory killer, is not the program: the call returns once the program has ended, and says
// that its end could not be read, never the waiter's signal. The waiter is killed by the program itself while it waits for it, or while it is held at its report of
// the program's start, which it then never makes; the program ends after that, writing "ended" last.
TEST(RunProgramAndWait, KilledWaiterIsNotTakenForTheProgram)
{
    TempFolder folder;
    const std::string pidFile = folder / "pid";
    const std::string ended = folder / "ended";
    const std::string gate = folder / "gate";
    const std::string parentName = folder / "parent";
    // Ends once its parent is another than the one it started with, or once the gate is there.
    const std::string script = folder.Write(
        "program.sh", "#!/bin/sh\necho $$ > '" + pidFile + "'\ncat /proc/$PPID/comm > '" + parentName + "'\n"
                      "[ \"$1\" = kill ] && kill -KILL $PPID\n"
                      "i=0; while [ \"$(cut -d' ' -f4 /proc/$$/stat)\" = $PPID ] && [ ! -e '" + gate +
                      "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                      "echo > '" + ended + "'\nexit 3\n");
    struct Case {
        const char* what;
        std::function<ProgramRun()> start;
        // Whether the program reads its parent's name before the waiter is killed.
        bool readsTheWaitersName;
    };
    const Case cases[] = {
        {"killed while it waits", [&] { return RunProgramAndWait(script, {script, "kill"}); }, true},
        {"killed before its report",
         [&] {
             ProgramRun run;
             // The waiter's first write to its report pipe (descriptor 4): the program's start.
             const int held = RunWithCallsHeld(
                 {SYS_write, 0, 4},
                 [&](const HeldCall& call) {
                     static_cast<void>(kill(call.caller, SIGKILL));
                     std::ofstream{gate};
                     return 0;
                 },
                 [&] { run = RunProgramAndWait(script, {script}); });
             EXPECT_EQ(held, 1);
             return run;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(ended.c_str());
        std::remove(gate.c_str());
        const ProgramRun run = c.start();
        EXPECT_EQ(run.startError, 0) << std::strerror(run.startError);
        EXPECT_TRUE(run.endUnknown);
        EXPECT_EQ(run.signal, 0) << "the waiter's signal taken for the program's";
        EXPECT_EQ(run.exitCode, -1);
        EXPECT_TRUE(std::ifstream(ended).good()) << "returned before the program's end";
        const std::string pid = ReadFile(pidFile);
        EXPECT_TRUE(HasEnded(pid.substr(0, pid.find('\n')))) << "returned before the program's end";
        if (c.readsTheWaitersName) {
            EXPECT_EQ(ReadFile(parentName), "program-waiter\n") << "the waiter goes by a name of its own, not the caller's";
        }
    }
}

// A signal that reaches the program's process before its exec gets its default action there: the caller's
// handler, which is the caller's own business, never runs in another process.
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
    // Sent while the program's process is held at its exec, once it has the caller's signal mask again.
    const int held = RunWithCallsHeld(
        {SYS_execveat},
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

// The bit of `number` in a signal mask of "/proc/PID/status".
uint64_t Bit(int number)
{
    return uint64_t{1} << (number - 1);
}

// The signals that a process ignores, as its "/proc/PID/status" text says.
uint64_t IgnoredSignals(const std::string& status)
{
    const std::size_t line = status.find("SigIgn:\t");
    return line == std::string::npos ? ~uint64_t{0} : std::stoull(status.substr(line + 8, 16), nullptr, 16);
}

std::string Hex(uint64_t mask)
{
    std::ostringstream text;
    text << std::hex << std::setw(16) << std::setfill('0') << mask;
    return text.str();
}

// The actions of `numbers`, set for the life of the object, then restored.
class SignalActions {
public:
    SignalActions(std::vector<int> numbers, const struct sigaction& action) : mNumbers(std::move(numbers))
    {
        mSaved.resize(mNumbers.size());
        for (std::size_t i = 0; i < mNumbers.size(); ++i)
            EXPECT_EQ(sigaction(mNumbers[i], &action, &mSaved[i]), 0);
    }
    ~SignalActions()
    {
        for (std::size_t i = 0; i < mNumbers.size(); ++i)
            sigaction(mNumbers[i], &mSaved[i], nullptr);
    }
    SignalActions(const SignalActions&) = delete;
    SignalActions& operator=(const SignalActions&) = delete;

private:
    std::vector<int> mNumbers;
    std::vector<struct sigaction> mSaved;
};

struct sigaction Ignore()
{
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    return action;
}

// Launchers ignore SIGCHLD so as to leave no zombies, and so, or with SA_NOCLDWAIT (with a handler or with
// the default action), the kernel reaps the children of their programs unwaited, unless the child signals
// its end otherwise: the program's exit code is read all the same.
TEST(RunProgramAndWait, ExitCodeReadWhateverTheCallerDoesWithSigchld)
{
    TempFolder folder;
    const std::string script = folder.Write("program.sh", "#!/bin/sh\nexit 3\n");
    const int shell = open("/bin/sh", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(shell, 0);
    struct sigaction noWait {};
    noWait.sa_handler = [](int) {};
    noWait.sa_flags = SA_NOCLDWAIT;
    struct sigaction defaultNoWait {};
    defaultNoWait.sa_handler = SIG_DFL;
    defaultNoWait.sa_flags = SA_NOCLDWAIT;
    for (const auto& [what, action] : {std::pair{"ignored", Ignore()}, std::pair{"handled with SA_NOCLDWAIT", noWait},
                                       std::pair{"default with SA_NOCLDWAIT", defaultNoWait}}) {
        SCOPED_TRACE(std::string("SIGCHLD ") + what);
        const SignalActions sigchld({SIGCHLD}, action);
        const ProgramRun byName = RunProgramAndWait(script, {script});
        EXPECT_EQ(byName.startError, 0) << std::strerror(byName.startError);
        EXPECT_EQ(byName.exitCode, 3);
        const ProgramRun fromImage = RunImageAndWait(shell, {"sh", "-c", "exit 4"});
        EXPECT_EQ(fromImage.startError, 0) << std::strerror(fromImage.startError);
        EXPECT_EQ(fromImage.exitCode, 4);
    }
    close(shell);
}

// A started program, and one that replaces the caller, get SIGCHLD and SIGPIPE at their default actions
// whatever the caller did with them; any other signal the caller ignores (SIGHUP under nohup, say) stays
// ignored. Each program here copies its own status, which tells what it ignores.
TEST(RunProgramAndWait, ProgramsGetDefaultSigchldAndSigpipeAndKeepOtherIgnoredSignals)
{
    const std::vector<int> callerIgnores{SIGCHLD, SIGPIPE, SIGHUP, SIGUSR1};
    TempFolder folder;
    const std::string copy = folder / "status";
    const std::vector<std::string> arguments{"cp", "/proc/self/status", copy};
    uint64_t expected = 0;
    const auto expectIgnored = [&](const char* what) {
        EXPECT_EQ(Hex(IgnoredSignals(ReadFile(copy))), Hex(expected)) << what << ": the signals the program ignores";
        std::remove(copy.c_str());
    };
    {
        const SignalActions ignored(callerIgnores, Ignore());
        const uint64_t caller = IgnoredSignals(ReadFile("/proc/self/status"));
        ASSERT_EQ(caller & (Bit(SIGCHLD) | Bit(SIGPIPE) | Bit(SIGHUP) | Bit(SIGUSR1)),
                  Bit(SIGCHLD) | Bit(SIGPIPE) | Bit(SIGHUP) | Bit(SIGUSR1));
        expected = caller & ~(Bit(SIGCHLD) | Bit(SIGPIPE));
        EXPECT_EQ(RunProgramAndWait("/bin/cp", arguments).exitCode, 0);
        expectIgnored("started by name");
        const int cp = open("/bin/cp", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(cp, 0);
        EXPECT_EQ(RunImageAndWait(cp, arguments).exitCode, 0);
        close(cp);
        expectIgnored("started from its image");
    }
    // The caller that replaces itself ignores the signals in its own process, so that this one can wait.
    const pid_t child = fork();
    if (child == 0) {
        const SignalActions ignored(callerIgnores, Ignore());
        ReplaceProcess("/bin/cp", arguments);
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    expectIgnored("in the caller's place");
}

// A relaunch that fails leaves the caller as it was: SIGCHLD and SIGPIPE, defaulted for the program, get
// the caller's actions back, handlers and flags included.
TEST(ReplaceProcess, FailedReplacementLeavesTheCallersSignalActions)
{
    struct sigaction handled {};
    handled.sa_handler = [](int) {};
    handled.sa_flags = SA_NOCLDWAIT | SA_RESTART;
    const SignalActions sigchld({SIGCHLD}, handled);
    const SignalActions sigpipe({SIGPIPE}, Ignore());
    TempFolder folder;
    const std::string missing = folder / "missing";
    ReplaceProcess(missing, {missing});
    struct sigaction child {};
    struct sigaction pipe {};
    ASSERT_EQ(sigaction(SIGCHLD, nullptr, &child), 0);
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &pipe), 0);
    EXPECT_EQ(child.sa_handler, handled.sa_handler);
    EXPECT_EQ(child.sa_flags & (SA_NOCLDWAIT | SA_RESTART), SA_NOCLDWAIT | SA_RESTART);
    EXPECT_EQ(pipe.sa_handler, SIG_IGN);
}

} // namespace

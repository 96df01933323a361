#include "platform/Process.h"

#include "ProgramWaiter.h"
#include "RawSystemCalls.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>

extern char** environ;

namespace Vantrel::Platform {

namespace {

std::vector<char*> ArgumentVector(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

void AddOwnerExecute(const std::string& program)
{
    struct stat status {};
    if (stat(program.c_str(), &status) == 0 && (status.st_mode & S_IXUSR) == 0)
        chmod(program.c_str(), status.st_mode | S_IXUSR);
}

// The number below which the caller's descriptors lie: the hard limit on open files, since a program may
// lower its soft limit below descriptors it holds. An unlimited or huge limit (some containers) is cut at
// the kernel's default ceiling.
int DescriptorLimit()
{
    constexpr rlim_t kCeiling = rlim_t{1} << 20;
    struct rlimit limit {};
    return static_cast<int>(::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? std::min(limit.rlim_max, kCeiling) : kCeiling);
}

void SetDefaultAction(int number)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigaction(number, &action, nullptr);
}

// The stacks of the waiter and of the program's process until its exec, of this process's memory but
// not of the caller's stack, each above a page that is never accessible: an overflow faults instead of
// writing to the caller's memory. Unmapped with the object.
class ProcessStacks {
public:
    ProcessStacks()
    {
        void* memory = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED) {
            mError = errno;
            return;
        }
        mBase = static_cast<char*>(memory);
        if (::mprotect(mBase, kGuardSize, PROT_NONE) != 0 || ::mprotect(ProgramTop(), kGuardSize, PROT_NONE) != 0)
            mError = errno;
    }
    ~ProcessStacks()
    {
        if (mBase != nullptr)
            ::munmap(mBase, kSize);
    }
    ProcessStacks(const ProcessStacks&) = delete;
    ProcessStacks& operator=(const ProcessStacks&) = delete;

    // The error number when the stacks could not be made, else 0.
    int Error() const { return mError; }
    char* ProgramTop() const { return mBase + kGuardSize + kStackSize; }
    char* WaiterTop() const { return mBase + kSize; }

private:
    // Enough for the waiter's deepest calls (a 2 KiB listing buffer) many times over; both of a multiple
    // of the largest page size a system uses. Only the pages touched take memory.
    static constexpr std::size_t kStackSize = 64 * 1024;
    static constexpr std::size_t kGuardSize = 64 * 1024;
    static constexpr std::size_t kSize = 2 * (kGuardSize + kStackSize);

    char* mBase = nullptr;
    int mError = 0;
};

// Makes the waiter (see ProgramWaiter.h) with every signal blocked, the C library's own included, which
// pthread_sigmask leaves open: no handler of the caller ever runs on the waiter's stack. The caller's
// mask, read meanwhile, is the program's. The waiter shares the memory and nothing else, signals no end
// of its own and execs nothing, so it stays a child that only StartAndWait's wait takes: the system does
// not reap it when the caller ignores SIGCHLD, and a SIGCHLD handler of the caller never sees it.
long CloneWaiter(WaiterStart& start, char* stackTop)
{
    const uint64_t all = ~uint64_t{0};
    Raw::Call(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&all), reinterpret_cast<long>(&start.signalMask),
              sizeof all);
    const long waiter = Raw::Clone(CLONE_VM, stackTop, nullptr, &WaiterMain, &start);
    Raw::Call(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&start.signalMask), 0, sizeof all);
    return waiter;
}

// A descriptor of process `pid` that becomes readable once it has ended (a pidfd), or -1 with errno set.
int OpenProcessHandle(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// What the waiter reported: the first error that kept the program from starting, the program's
// process id and a descriptor of that process, and its wait status.
struct Reports {
    int startError = 0;
    pid_t program = 0;
    int programHandle = -1;
    bool ended = false;
    int status = 0;
};

// Reads the waiter's reports to their end: the waiter's, once the program has ended. When the program's
// id comes, a descriptor of its process is opened first, then `goAhead` is closed, which lets the waiter
// wait for the program: until then the program stays unwaited, so its id names no other process.
Reports ReadReports(int pipe, int goAhead)
{
    Reports reports;
    WaiterReport report{};
    ssize_t count = 0;
    while ((count = ::read(pipe, &report, sizeof report)) != 0) {
        if (count < 0 && errno == EINTR)
            continue;
        if (count != static_cast<ssize_t>(sizeof report))
            break;
        if (report.kind == WaiterReport::StartError && reports.startError == 0)
            reports.startError = report.value;
        if (report.kind == WaiterReport::ProgramStarted && goAhead >= 0) {
            reports.program = report.value;
            reports.programHandle = OpenProcessHandle(reports.program);
            ::close(goAhead);
            goAhead = -1;
        }
        if (report.kind == WaiterReport::WaitStatus) {
            reports.ended = true;
            reports.status = report.value;
        }
    }
    if (goAhead >= 0)
        ::close(goAhead);
    return reports;
}

// The waiter ended before the program's end (killed): the program, now another process's child, is
// waited for through a descriptor of its process; where the system gives none (kernels before 5.3)
// this returns at once.
void WaitForAnOrphan(const WaiterStart& start, Reports& reports)
{
    // Made (the system wrote its id at once) but not reported when the waiter was killed at once.
    const pid_t program = reports.program != 0 ? reports.program : start.programId;
    if (program == 0)
        return;
    if (reports.programHandle < 0)
        reports.programHandle = OpenProcessHandle(program);
    if (reports.programHandle < 0)
        return;
    pollfd end{reports.programHandle, POLLIN, 0};
    while (::poll(&end, 1, -1) < 0 && errno == EINTR) {
    }
}

ProgramRun StartAndWait(WaiterStart start)
{
    ProgramRun run;
    start.environment = environ;
    start.descriptorLimit = DescriptorLimit();
    ProcessStacks stacks;
    int report[2];
    int goAhead[2];
    if (stacks.Error() != 0) {
        run.startError = stacks.Error();
        return run;
    }
    if (::pipe2(report, O_CLOEXEC) != 0) {
        run.startError = errno;
        return run;
    }
    if (::pipe2(goAhead, O_CLOEXEC) != 0) {
        run.startError = errno;
        ::close(report[0]);
        ::close(report[1]);
        return run;
    }
    start.report = report[1];
    start.goAhead = goAhead[0];
    start.programStackTop = stacks.ProgramTop();
    const long waiter = CloneWaiter(start, stacks.WaiterTop());
    ::close(report[1]);
    ::close(goAhead[0]);
    if (waiter < 0) {
        ::close(report[0]);
        ::close(goAhead[1]);
        run.startError = static_cast<int>(-waiter);
        return run;
    }
    // The report pipe's end: the waiter has ended, and the program's process, which holds the write end
    // too until its exec, runs on the stacks no more.
    Reports reports = ReadReports(report[0], goAhead[1]);
    ::close(report[0]);

    // Gone once this returns, whatever the error (another wait took it).
    int waiterStatus = 0;
    while (::waitpid(static_cast<pid_t>(waiter), &waiterStatus, __WALL) < 0 && errno == EINTR) {
    }
    if (reports.startError != 0) {
        run.startError = reports.startError;
    } else if (reports.ended) {
        if (WIFEXITED(reports.status))
            run.exitCode = WEXITSTATUS(reports.status);
        else if (WIFSIGNALED(reports.status))
            run.signal = WTERMSIG(reports.status);
    } else {
        run.endUnknown = true;
        WaitForAnOrphan(start, reports);
    }
    if (reports.programHandle >= 0)
        ::close(reports.programHandle);
    return run;
}

// Whether the image is a script: its interpreter opens it by name, so it needs its descriptor.
bool IsScript(int image)
{
    char start[2] = {};
    return ::pread(image, start, sizeof start, 0) == static_cast<ssize_t>(sizeof start) && start[0] == '#' &&
           start[1] == '!';
}

} // namespace

ProgramRun RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments)
{
    AddOwnerExecute(program);
    const std::vector<char*> argv = ArgumentVector(arguments);
    return StartAndWait({program.c_str(), -1, false, argv.data()});
}

ProgramRun RunImageAndWait(int image, const std::vector<std::string>& arguments)
{
    // A script starts through its descriptor's name, resolved in the child; any other program from the
    // descriptor itself, which the exec closes.
    const std::string imageName = "/proc/self/fd/" + std::to_string(kImageDescriptor);
    const std::vector<char*> argv = ArgumentVector(arguments);
    const bool script = IsScript(image);
    return StartAndWait({script ? imageName.c_str() : nullptr, image, script, argv.data()});
}

void ReplaceProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    // The exec resets handled signals; of ignored ones, those a program does not expect to inherit.
    struct sigaction previous[std::size(kDefaultedSignals)] {};
    for (std::size_t i = 0; i < std::size(kDefaultedSignals); ++i) {
        ::sigaction(kDefaultedSignals[i], nullptr, &previous[i]);
        SetDefaultAction(kDefaultedSignals[i]);
    }
    std::vector<char*> argv = ArgumentVector(arguments);
    execv(program.c_str(), argv.data());
    for (std::size_t i = 0; i < std::size(kDefaultedSignals); ++i)
        ::sigaction(kDefaultedSignals[i], &previous[i], nullptr);
}

} // namespace Vantrel::Platform

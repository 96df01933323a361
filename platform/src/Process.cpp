#include "platform/Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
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

// The child's descriptors beyond the standard ones: the image it runs from, and the pipe through which a
// failed start reports its error number (closed at the exec).
constexpr int kImageDescriptor = STDERR_FILENO + 1;
constexpr int kReportDescriptor = kImageDescriptor + 1;

// What the child does between its creation and the exec, all prepared before: in the child of a threaded
// program only system calls are safe (no allocation, no lock).
struct ChildStart {
    // Started by this name; null to start from the image itself.
    const char* program = nullptr;
    // The descriptor that becomes kImageDescriptor, or -1.
    int image = -1;
    // Whether kImageDescriptor stays open in the program.
    bool keepImage = false;
    char* const* argv = nullptr;
    // Below this number the child closes descriptors one by one where it cannot list them.
    int descriptorLimit = 0;
    // The write end of the pipe that reports a failed start.
    int report = -1;
    // The caller's signal mask, which the program gets.
    sigset_t signalMask{};
};

// The number below which the caller's descriptors lie: the hard limit on open files, since a program may
// lower its soft limit below descriptors it holds. An unlimited or huge limit (some containers) is cut at
// the kernel's default ceiling.
int DescriptorLimit()
{
    constexpr rlim_t kCeiling = rlim_t{1} << 20;
    struct rlimit limit {};
    return static_cast<int>(::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? std::min(limit.rlim_max, kCeiling) : kCeiling);
}

// What the child reports through its pipe: that the program could not start (the error number), or how
// it ended (its wait status).
struct ChildReport {
    enum Kind : int { StartError, WaitStatus } kind;
    int value;
};

void Report(int pipe, ChildReport report)
{
    // Smaller than PIPE_BUF: written whole or not at all.
    static_cast<void>(::write(pipe, &report, sizeof report));
}

[[noreturn]] void ReportAndExit(int pipe)
{
    Report(pipe, {ChildReport::StartError, errno});
    ::_exit(127);
}

// The number that an entry of "/proc/self/fd" names, or -1 ("." and "..").
int DescriptorNumber(const char* name)
{
    if (*name == '\0')
        return -1;
    int number = 0;
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9' || number > (INT_MAX - 9) / 10)
            return -1;
        number = number * 10 + (*name - '0');
    }
    return number;
}

// Closes the descriptors from `first` on that "/proc/self/fd" lists (the one that reads the list last);
// false when the list cannot be read (no /proc), or not to its end.
bool CloseListedDescriptorsFrom(int first)
{
    const int directory = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return false;
    char entries[2048];
    long length = 0;
    while ((length = ::syscall(SYS_getdents64, directory, entries, sizeof entries)) > 0) {
        for (long offset = 0; offset < length;) {
            unsigned short recordLength = 0;
            std::memcpy(&recordLength, entries + offset + offsetof(dirent64, d_reclen), sizeof recordLength);
            if (recordLength == 0)
                break;
            const int number = DescriptorNumber(entries + offset + offsetof(dirent64, d_name));
            if (number >= first && number != directory)
                ::close(number);
            offset += recordLength;
        }
    }
    ::close(directory);
    return length == 0;
}

// Closes every descriptor from `first` on, with system calls only. Where close_range is missing (kernels
// before 5.9) or refused (a seccomp profile older than the call), those that "/proc/self/fd" lists, which
// is quick whatever the limits; where that cannot be read either, one by one below `limit`.
void CloseDescriptorsFrom(int first, int limit)
{
    if (::close_range(static_cast<unsigned>(first), ~0U, 0) == 0 || CloseListedDescriptorsFrom(first))
        return;
    for (int fd = first; fd < limit; ++fd)
        ::close(fd);
}

// Signals whose ignoring a program does not expect to inherit: with SIGCHLD ignored its children vanish
// unwaited, with SIGPIPE ignored it goes on writing to a pipe nobody reads. Any other ignored signal
// stays ignored, as an exec keeps it (nohup relies on that for SIGHUP).
constexpr int kDefaultedSignals[] = {SIGCHLD, SIGPIPE};

bool IsDefaulted(int number)
{
    return std::find(std::begin(kDefaultedSignals), std::end(kDefaultedSignals), number) != std::end(kDefaultedSignals);
}

void SetDefaultAction(int number)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigaction(number, &action, nullptr);
}

// A signal that arrives once the caller's mask is restored must not run one of the caller's handlers in
// the child: each handled signal gets its default action first, as posix_spawn does; so do SIGCHLD and
// SIGPIPE when ignored.
void ResetSignalsForTheProgram()
{
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction action {};
        if (::sigaction(number, nullptr, &action) != 0 || action.sa_handler == SIG_DFL)
            continue;
        if (action.sa_handler != SIG_IGN || IsDefaulted(number))
            SetDefaultAction(number);
    }
}

// Starts the program in a process of its own and reports how it ended. The waiter's SIGCHLD has its
// default action, so that the kernel keeps the program's end for the wait whatever the caller's.
[[noreturn]] void RunAndReport(const ChildStart& start)
{
    const pid_t program = ::_Fork();
    if (program == 0) {
        ::sigprocmask(SIG_SETMASK, &start.signalMask, nullptr);
        if (start.program != nullptr)
            ::execve(start.program, start.argv, environ);
        else
            ::execveat(kImageDescriptor, "", start.argv, environ, AT_EMPTY_PATH);
        ReportAndExit(kReportDescriptor);
    }
    if (program < 0)
        ReportAndExit(kReportDescriptor);
    int status = 0;
    while (::waitpid(program, &status, 0) < 0) {
        if (errno != EINTR)
            ReportAndExit(kReportDescriptor);
    }
    Report(kReportDescriptor, {ChildReport::WaitStatus, status});
    ::_exit(0);
}

// In the child: the standard descriptors stay, the image becomes kImageDescriptor, every other one is
// closed, whether or not it was opened close-on-exec; then the program starts.
[[noreturn]] void StartChild(const ChildStart& start)
{
    // Both moved above the numbers they are to take first, wherever they were.
    const int report = ::fcntl(start.report, F_DUPFD_CLOEXEC, kReportDescriptor + 1);
    if (report < 0)
        ReportAndExit(start.report);
    if (start.image >= 0) {
        const int image = ::fcntl(start.image, F_DUPFD_CLOEXEC, kReportDescriptor + 1);
        if (image < 0 || ::dup3(image, kImageDescriptor, start.keepImage ? 0 : O_CLOEXEC) < 0)
            ReportAndExit(report);
    } else {
        ::close(kImageDescriptor);
    }
    if (::dup3(report, kReportDescriptor, O_CLOEXEC) < 0)
        ReportAndExit(report);
    CloseDescriptorsFrom(kReportDescriptor + 1, start.descriptorLimit);
    ResetSignalsForTheProgram();
    RunAndReport(start);
}

int ChildMain(void* start)
{
    StartChild(*static_cast<const ChildStart*>(start));
}

// What the child reported: the first error that kept the program from starting, or its wait status.
struct Reports {
    int startError = 0;
    bool ended = false;
    int status = 0;
};

// Reads the child's reports to their end: the child's, once the program has ended.
Reports ReadReports(int pipe)
{
    Reports reports;
    ChildReport report{};
    ssize_t count = 0;
    while ((count = ::read(pipe, &report, sizeof report)) != 0) {
        if (count < 0 && errno == EINTR)
            continue;
        if (count != static_cast<ssize_t>(sizeof report))
            break;
        if (report.kind == ChildReport::StartError && reports.startError == 0)
            reports.startError = report.value;
        if (report.kind == ChildReport::WaitStatus) {
            reports.ended = true;
            reports.status = report.value;
        }
    }
    return reports;
}

// Where the child runs: its own copy of this part of the caller's stack.
constexpr std::size_t kChildStackSize = 64 * 1024;

ProgramRun StartAndWait(ChildStart start)
{
    ProgramRun run;
    start.descriptorLimit = DescriptorLimit();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        run.startError = errno;
        return run;
    }
    start.report = report[1];
    // No handler of this program runs in the child before the exec.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &start.signalMask);
    // A copy of this process, as fork makes, that waits for the program and reports its end. It signals
    // no end of its own and execs nothing, so it stays a child that only this wait takes: the kernel
    // does not reap it when the caller ignores SIGCHLD, and a SIGCHLD handler of the caller never sees it.
    alignas(16) char stack[kChildStackSize];
    const pid_t child = ::clone(&ChildMain, stack + sizeof stack, 0, &start);
    const int cloneError = errno;
    pthread_sigmask(SIG_SETMASK, &start.signalMask, nullptr);
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        run.startError = cloneError;
        return run;
    }
    const Reports reports = ReadReports(report[0]);
    ::close(report[0]);

    int childStatus = 0;
    while (waitpid(child, &childStatus, __WALL) < 0) {
        if (errno != EINTR) {
            run.startError = errno;
            return run;
        }
    }
    if (reports.startError != 0) {
        run.startError = reports.startError;
        return run;
    }
    // A child that ended before its report (killed) stands for the program.
    const int status = reports.ended ? reports.status : childStatus;
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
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

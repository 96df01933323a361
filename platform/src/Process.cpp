#include "platform/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

// What the child does between fork and exec, all prepared before the fork: in the child of a threaded
// program only system calls are safe (no allocation, no lock).
struct ChildStart {
    // Started by this name; null to start from the image itself.
    const char* program = nullptr;
    // The descriptor that becomes kImageDescriptor, or -1.
    int image = -1;
    // Whether kImageDescriptor stays open in the program.
    bool keepImage = false;
    char* const* argv = nullptr;
    // Every descriptor the caller can hold lies below this number.
    int descriptorLimit = 0;
};

// The number below which the caller's descriptors lie: the soft limit on open files, which no new
// descriptor may reach. An unlimited or huge limit (some containers) is cut at the kernel's default
// ceiling, so that closing one by one below it stays within about a second.
int DescriptorLimit()
{
    constexpr rlim_t kCeiling = rlim_t{1} << 20;
    struct rlimit limit {};
    return static_cast<int>(::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? std::min(limit.rlim_cur, kCeiling) : kCeiling);
}

[[noreturn]] void ReportAndExit(int report)
{
    const int error = errno;
    static_cast<void>(::write(report, &error, sizeof error));
    ::_exit(127);
}

// Closes every descriptor from `first` on. Where close_range is missing (kernels before 5.9) or refused
// (a seccomp profile older than the call), one by one below `limit`.
void CloseDescriptorsFrom(int first, int limit)
{
    if (::close_range(static_cast<unsigned>(first), ~0U, 0) == 0)
        return;
    for (int fd = first; fd < limit; ++fd)
        ::close(fd);
}

// A signal that arrives once the caller's mask is restored must not run one of the caller's handlers in
// the child: each handled signal gets its default action first, as posix_spawn does. Ignored ones stay
// ignored, as an exec keeps them.
void ResetHandledSignals()
{
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction action {};
        if (::sigaction(number, nullptr, &action) != 0 || action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN)
            continue;
        action = {};
        action.sa_handler = SIG_DFL;
        ::sigaction(number, &action, nullptr);
    }
}

// In the child: the standard descriptors stay, the image becomes kImageDescriptor, every other one is
// closed, whether or not it was opened close-on-exec; then the program starts.
[[noreturn]] void StartChild(const ChildStart& start, int reportPipe, const sigset_t& signalMask)
{
    // Both moved above the numbers they are to take first, wherever they were.
    const int report = ::fcntl(reportPipe, F_DUPFD_CLOEXEC, kReportDescriptor + 1);
    if (report < 0)
        ReportAndExit(reportPipe);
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
    ResetHandledSignals();
    ::sigprocmask(SIG_SETMASK, &signalMask, nullptr);
    if (start.program != nullptr)
        ::execve(start.program, start.argv, environ);
    else
        ::execveat(kImageDescriptor, "", start.argv, environ, AT_EMPTY_PATH);
    ReportAndExit(kReportDescriptor);
}

// The error number that the child reported before its exec, or 0 once the exec closed the pipe.
int ReportedStartError(int reportPipe)
{
    int error = 0;
    ssize_t count = 0;
    while ((count = ::read(reportPipe, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    return count == static_cast<ssize_t>(sizeof error) ? error : 0;
}

ProgramRun StartAndWait(ChildStart start)
{
    ProgramRun run;
    start.descriptorLimit = DescriptorLimit();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        run.startError = errno;
        return run;
    }
    // No handler of this program runs in the child before the exec.
    sigset_t all;
    sigset_t mask;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &mask);
    const pid_t child = ::fork();
    if (child == 0)
        StartChild(start, report[1], mask);
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        run.startError = forkError;
        return run;
    }
    run.startError = ReportedStartError(report[0]);
    ::close(report[0]);

    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            run.startError = errno;
            return run;
        }
    }
    if (run.startError != 0)
        return run;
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
    std::vector<char*> argv = ArgumentVector(arguments);
    execv(program.c_str(), argv.data());
}

} // namespace Vantrel::Platform

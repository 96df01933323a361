// Built without sanitizer instrumentation or calls the compiler adds: everything here runs in processes
// that share the caller's memory and its thread's thread-local data, on stacks the caller's runtime
// does not know.
#include "ProgramWaiter.h"

#include "RawSystemCalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>

#include <cerrno>
#include <climits>
#include <cstddef>

namespace Vantrel::Platform {

namespace {

// What `ps` and `top` show for the waiter: not the caller's name, since it is no copy of the caller.
constexpr char kWaiterName[] = "program-waiter";

void Report(int pipe, WaiterReport::Kind kind, int value)
{
    // Smaller than PIPE_BUF: written whole or not at all.
    const WaiterReport report{kind, value};
    static_cast<void>(Raw::Call(SYS_write, pipe, reinterpret_cast<long>(&report), sizeof report));
}

// Reports a failed start (`result` is a negated error number) and ends the process with 127.
int StartFailed(int pipe, long result)
{
    Report(pipe, WaiterReport::StartError, static_cast<int>(-result));
    return 127;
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
    const long directory = Raw::Call(SYS_openat, AT_FDCWD, reinterpret_cast<long>("/proc/self/fd"),
                                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return false;
    alignas(dirent64) char entries[2048];
    long length = 0;
    while ((length = Raw::Call(SYS_getdents64, directory, reinterpret_cast<long>(entries), sizeof entries)) > 0) {
        for (long offset = 0; offset < length;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + offset);
            if (entry->d_reclen == 0)
                break;
            const int number = DescriptorNumber(entry->d_name);
            if (number >= first && number != directory)
                Raw::Call(SYS_close, number);
            offset += entry->d_reclen;
        }
    }
    Raw::Call(SYS_close, directory);
    return length == 0;
}

// Closes every descriptor from `first` on. Where close_range is missing (kernels before 5.9) or refused
// (a seccomp profile older than the call), those that "/proc/self/fd" lists, which is quick whatever the
// limits; where that cannot be read either, one by one below `limit`.
void CloseDescriptorsFrom(int first, int limit)
{
    if (Raw::Call(SYS_close_range, first, ~0U, 0) == 0 || CloseListedDescriptorsFrom(first))
        return;
    for (int fd = first; fd < limit; ++fd)
        Raw::Call(SYS_close, fd);
}

// A signal action as the system's rt_sigaction takes it.
struct SystemAction {
    unsigned long handler;
    unsigned long flags;
    unsigned long restorer;
    uint64_t mask;
};

constexpr unsigned long kDefault = 0;
constexpr unsigned long kIgnore = 1;
constexpr int kSystemSignals = 64;

bool IsDefaulted(int number)
{
    for (const int defaulted : kDefaultedSignals)
        if (number == defaulted)
            return true;
    return false;
}

// The defaulted signals get the plain default action, flags included: SIGCHLD's SA_NOCLDWAIT would make
// the system reap the program unwaited. Every handled signal gets its default action, so that a signal
// that arrives once the caller's mask is restored runs no handler of the caller in the program's process,
// as posix_spawn does. Other ignored signals stay ignored.
void ResetSignalsForTheProgram()
{
    const SystemAction plainDefault{kDefault, 0, 0, 0};
    for (int number = 1; number <= kSystemSignals; ++number) {
        if (number == SIGKILL || number == SIGSTOP)
            continue;
        SystemAction action{kDefault, 0, 0, 0};
        if (!IsDefaulted(number) &&
            (Raw::Call(SYS_rt_sigaction, number, 0, reinterpret_cast<long>(&action), sizeof action.mask) != 0 ||
             action.handler == kDefault || action.handler == kIgnore))
            continue;
        Raw::Call(SYS_rt_sigaction, number, reinterpret_cast<long>(&plainDefault), 0, sizeof plainDefault.mask);
    }
}

// The program's process, until its exec: the caller's signal mask, then the program. A failed exec is
// reported and ends the process with 127.
int ProgramMain(void* data)
{
    const WaiterStart& start = *static_cast<const WaiterStart*>(data);
    Raw::Call(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&start.signalMask), 0, sizeof start.signalMask);
    const long result =
        start.program != nullptr
            ? Raw::Call(SYS_execve, reinterpret_cast<long>(start.program), reinterpret_cast<long>(start.argv),
                        reinterpret_cast<long>(start.environment))
            : Raw::Call(SYS_execveat, kImageDescriptor, reinterpret_cast<long>(""), reinterpret_cast<long>(start.argv),
                        reinterpret_cast<long>(start.environment), AT_EMPTY_PATH);
    return StartFailed(kReportDescriptor, result);
}

// The program's process shares the memory until its exec, on a stack of its own, while the waiter waits
// (CLONE_VFORK) until it has left it by its exec or its end. Its end is signalled to the waiter, whose
// SIGCHLD has the plain default action: the system keeps the end for the waiter's wait.
constexpr unsigned long kProgramProcess = CLONE_VM | CLONE_VFORK | CLONE_PARENT_SETTID | SIGCHLD;

// Starts the program, reports its process id, waits for the go-ahead, then for the program, and reports
// how it ended.
int StartTheProgramAndWait(WaiterStart& start)
{
    const long program =
        Raw::Clone(kProgramProcess, start.programStackTop, const_cast<int*>(&start.programId), &ProgramMain, &start);
    if (program < 0)
        return StartFailed(kReportDescriptor, program);
    Report(kReportDescriptor, WaiterReport::ProgramStarted, static_cast<int>(program));
    // Until the caller holds a descriptor of the program's process, the program stays unwaited, so that
    // its id names no other process meanwhile.
    char byte = 0;
    while (Raw::Call(SYS_read, kGoAheadDescriptor, reinterpret_cast<long>(&byte), 1) == -EINTR) {
    }
    int status = 0;
    long waited = 0;
    while ((waited = Raw::Call(SYS_wait4, program, reinterpret_cast<long>(&status), 0, 0)) == -EINTR) {
    }
    if (waited < 0)
        return StartFailed(kReportDescriptor, waited);
    Report(kReportDescriptor, WaiterReport::WaitStatus, status);
    return 0;
}

} // namespace

// The standard descriptors stay, the image becomes kImageDescriptor, both pipes their numbers, and every
// other descriptor is closed, whether or not it was opened close-on-exec; then the signals are set for
// the program, which starts. Every signal is blocked here from the start (the caller blocked them all
// before the clone) and stays so: no handler of the caller can run on this stack.
int WaiterMain(void* data)
{
    WaiterStart& start = *static_cast<WaiterStart*>(data);
    Raw::Call(SYS_prctl, PR_SET_NAME, reinterpret_cast<long>(kWaiterName));
    // The pipes moved above the numbers they are to take first, wherever they were.
    const long report = Raw::Call(SYS_fcntl, start.report, F_DUPFD_CLOEXEC, kGoAheadDescriptor + 1);
    if (report < 0)
        return StartFailed(start.report, report);
    const long goAhead = Raw::Call(SYS_fcntl, start.goAhead, F_DUPFD_CLOEXEC, kGoAheadDescriptor + 1);
    if (goAhead < 0)
        return StartFailed(static_cast<int>(report), goAhead);
    if (start.image >= 0) {
        const long image = Raw::Call(SYS_fcntl, start.image, F_DUPFD_CLOEXEC, kGoAheadDescriptor + 1);
        if (image < 0)
            return StartFailed(static_cast<int>(report), image);
        const long moved = Raw::Call(SYS_dup3, image, kImageDescriptor, start.keepImage ? 0 : O_CLOEXEC);
        if (moved < 0)
            return StartFailed(static_cast<int>(report), moved);
    } else {
        Raw::Call(SYS_close, kImageDescriptor);
    }
    if (const long moved = Raw::Call(SYS_dup3, report, kReportDescriptor, O_CLOEXEC); moved < 0)
        return StartFailed(static_cast<int>(report), moved);
    if (const long moved = Raw::Call(SYS_dup3, goAhead, kGoAheadDescriptor, O_CLOEXEC); moved < 0)
        return StartFailed(kReportDescriptor, moved);
    CloseDescriptorsFrom(kGoAheadDescriptor + 1, start.descriptorLimit);
    ResetSignalsForTheProgram();
    return StartTheProgramAndWait(start);
}

} // namespace Vantrel::Platform

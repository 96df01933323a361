// What a start of a program costs. First as the caller's heap grows (touched memory of 0 MiB and the
// sizes given, default 256, 1024 and 4096 MiB), beside a plain fork and exec of the same program: a
// start must cost no more, whatever the size. Then with the soft limit on open files raised to the hard
// one (at most 2^20) and a descriptor held just below it: with close_range, then with close_range
// refused (a seccomp filter of this process's own), where the waiter closes what "/proc/self/fd" lists.
// Beside them, what closing every number below the limit one by one costs, as a waiter without that
// list would.
// Usage: program_start_bench [starts, default 20] [heap MiB ...]
#include "platform/Process.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Makes close_range fail with ENOSYS in this process and the ones it starts, as an older seccomp profile does.
bool RefuseCloseRange()
{
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close_range, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog description{static_cast<unsigned short>(std::size(program)), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &description) == 0;
}

// The time that closing `count` numbers one by one takes, as a child without the list would below its
// limit: numbers above the limit here, none of them open.
Clock::duration CloseOneByOne(int first, int count)
{
    const Clock::time_point start = Clock::now();
    for (int fd = first; fd < first + count; ++fd)
        ::close(fd);
    return Clock::now() - start;
}

// The mean time of a start of /bin/true; negative when one failed.
double MillisecondsAStart(int starts)
{
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < starts; ++i) {
        const Vantrel::Platform::ProgramRun run = Vantrel::Platform::RunProgramAndWait("/bin/true", {"true"});
        if (run.exitCode != 0) {
            std::fprintf(stderr, "program_start_bench: /bin/true ended with %d (start error %d)\n", run.exitCode, run.startError);
            return -1;
        }
    }
    return Milliseconds(Clock::now() - start) / starts;
}

// The mean time of a fork and an exec of /bin/true, waited for; negative when one failed.
double MillisecondsAForkAndExec(int starts)
{
    char program[] = "/bin/true";
    char* const arguments[] = {program, nullptr};
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < starts; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::execv(program, arguments);
            ::_exit(127);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || status != 0) {
            std::fprintf(stderr, "program_start_bench: fork and exec of /bin/true failed\n");
            return -1;
        }
    }
    return Milliseconds(Clock::now() - start) / starts;
}

// Heap that this process has written to, grown block by block and held to the end.
class TouchedHeap {
public:
    ~TouchedHeap()
    {
        for (char* block : mBlocks)
            std::free(block);
    }

    bool GrowTo(std::size_t mebibytes)
    {
        constexpr std::size_t kBlock = 64;
        while (mBlocks.size() * kBlock < mebibytes) {
            char* block = static_cast<char*>(std::malloc(kBlock << 20));
            if (block == nullptr)
                return false;
            for (std::size_t offset = 0; offset < (kBlock << 20); offset += 4096)
                block[offset] = 1;
            mBlocks.push_back(block);
        }
        return true;
    }

private:
    std::vector<char*> mBlocks;
};

bool CompareWithForkAndExec(int starts, const std::vector<std::size_t>& heapSizes)
{
    // A first start of each kind, uncounted: the program's pages cached, the libraries' first calls made.
    if (MillisecondsAStart(1) < 0 || MillisecondsAForkAndExec(1) < 0)
        return false;
    TouchedHeap heap;
    for (const std::size_t mebibytes : heapSizes) {
        if (!heap.GrowTo(mebibytes)) {
            std::fprintf(stderr, "program_start_bench: no %zu MiB of heap\n", mebibytes);
            return false;
        }
        const double start = MillisecondsAStart(starts);
        const double forkAndExec = MillisecondsAForkAndExec(starts);
        if (start < 0 || forkAndExec < 0)
            return false;
        std::printf("heap %5zu MiB, %d starts of /bin/true: %7.2f ms a start, %7.2f ms a fork and exec\n", mebibytes,
                    starts, start, forkAndExec);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::vector<std::size_t> heapSizes{0};
    for (int i = 2; i < argc; ++i)
        heapSizes.push_back(static_cast<std::size_t>(std::max(0, std::atoi(argv[i]))));
    if (argc <= 2)
        heapSizes.insert(heapSizes.end(), {256, 1024, 4096});
    if (!CompareWithForkAndExec(starts, heapSizes))
        return 1;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, rlim_t{1} << 20);
    const int highest = static_cast<int>(limit.rlim_cur) - 1;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0 || ::dup2(STDERR_FILENO, highest) != highest) {
        std::perror("program_start_bench: a descriptor at the limit");
        return 1;
    }
    const double oneByOne = Milliseconds(CloseOneByOne(highest + 1, highest + 1));
    const double withCloseRange = MillisecondsAStart(starts);
    if (!RefuseCloseRange()) {
        std::perror("program_start_bench: refusing close_range");
        return 1;
    }
    const double refused = MillisecondsAStart(starts);
    if (withCloseRange < 0 || refused < 0)
        return 1;
    std::printf("limit %d, %d starts of /bin/true: %.2f ms a start with close_range, %.2f ms with it refused; "
                "closing one by one: %.2f ms\n",
                highest + 1, starts, withCloseRange, refused, oneByOne);
    return 0;
}

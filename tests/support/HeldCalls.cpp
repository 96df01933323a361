#include "HeldCalls.h"

#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <future>
#include <iterator>
#include <thread>
#include <vector>

namespace Vantrel::Testing {
namespace {

// Hands the matching calls to a listener and lets every other one go ahead. An argument is compared by
// its low half, which comes first on the little-endian machines this runs on.
std::vector<sock_filter> FilterProgram(const CallFilter& filter)
{
    const bool byArgument = filter.argument >= 0;
    const uint8_t pastTheHold = byArgument ? 3 : 1;
    std::vector<sock_filter> program{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(filter.number), 0, pastTheHold),
    };
    if (byArgument) {
        const auto offset = offsetof(seccomp_data, args) + static_cast<std::size_t>(filter.argument) * sizeof(uint64_t);
        program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(offset)));
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, filter.value, 0, 1));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    return program;
}

// Installs the filter on the calling thread; its listener, or -errno.
int InstallFilter(const CallFilter& filter)
{
    std::vector<sock_filter> program = FilterProgram(filter);
    const sock_fprog description{static_cast<unsigned short>(program.size()), program.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return -errno;
    const long listener = ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &description);
    return listener < 0 ? -errno : static_cast<int>(listener);
}

// Answers one held call; false when none was waiting any more (its caller ended), or when it came once
// `run` had returned: such a call goes ahead.
bool AnswerOne(int listener, const std::function<int(const HeldCall&)>& answer, const std::atomic<bool>& ran)
{
    seccomp_notif request{};
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0)
        return false;
    HeldCall call;
    call.caller = static_cast<pid_t>(request.pid);
    std::copy(std::begin(request.data.args), std::end(request.data.args), call.arguments.begin());
    const bool answered = !ran.load();
    const int error = answered ? answer(call) : 0;
    seccomp_notif_resp response{};
    response.id = request.id;
    response.error = -error;
    response.flags = error == 0 ? SECCOMP_USER_NOTIF_FLAG_CONTINUE : 0;
    static_cast<void>(::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response));
    return answered;
}

} // namespace

int RunWithCallsHeld(const CallFilter& filter, const std::function<int(const HeldCall&)>& answer,
                     const std::function<void()>& run)
{
    std::atomic<bool> ran{false};
    std::promise<int> installed;
    std::thread caller([&] {
        const int listener = InstallFilter(filter);
        installed.set_value(listener);
        if (listener >= 0)
            run();
        ran = true;
    });
    // The caller may make held calls after `run` too (a sanitizer's runtime as the thread ends): they are
    // answered until the thread has ended, which a thread without the filter waits for.
    const int ended = ::eventfd(0, EFD_CLOEXEC);
    std::thread joiner([&] {
        caller.join();
        const uint64_t one = 1;
        static_cast<void>(::write(ended, &one, sizeof one));
    });
    const int listener = installed.get_future().get();
    int held = 0;
    if (listener < 0) {
        ADD_FAILURE() << "the system refused the seccomp filter: " << std::strerror(-listener);
        held = -1;
    }
    while (listener >= 0) {
        pollfd waits[2] = {{listener, POLLIN, 0}, {ended, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0 && errno != EINTR)
            break;
        if ((waits[0].revents & POLLIN) != 0)
            held += AnswerOne(listener, answer, ran) ? 1 : 0;
        else if ((waits[1].revents & POLLIN) != 0)
            break;
    }
    joiner.join();
    if (listener >= 0)
        ::close(listener);
    ::close(ended);
    return held;
}

} // namespace Vantrel::Testing

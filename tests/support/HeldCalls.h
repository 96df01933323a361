#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>

namespace Vantrel::Testing {

// Which system calls are held: those numbered `number` and, when `argument` is 0 to 5, only those whose
// argument of that index has `value` as its low 32 bits.
struct CallFilter {
    long number = 0;
    int argument = -1;
    uint32_t value = 0;
};

// A held call: the thread that made it (in a single-threaded process, the process) and its arguments.
struct HeldCall {
    pid_t caller = 0;
    std::array<uint64_t, 6> arguments{};
};

// Runs `run` on a thread of its own whose calls that match `filter`, and those of every process it starts,
// are held at their entry by a seccomp filter until `answer`, on the calling thread, has returned for
// each: the error number the call then fails with, or 0 to let it go ahead (as do calls made once `run`
// has returned). So a test acts at an exact point of another thread or process, or makes a call fail,
// without timing. Returns how many calls were answered; -1, with a test failure, when the system refuses
// the filter.
int RunWithCallsHeld(const CallFilter& filter, const std::function<int(const HeldCall&)>& answer,
                     const std::function<void()>& run);

} // namespace Vantrel::Testing

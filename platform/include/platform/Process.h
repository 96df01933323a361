#pragma once

#include <string>
#include <vector>

namespace Vantrel::Platform {

// How a program run ended.
struct ProgramRun {
    // The system's error number when the program could not be started (or not waited for), else 0.
    int startError = 0;
    // Its exit code; -1 when it did not start, a signal ended it or its end is unknown.
    int exitCode = -1;
    // The signal that ended it, else 0.
    int signal = 0;
    // Whether how it ended could not be read: the process that waited for it was ended first (killed).
    // The call returns once the program has ended all the same (on kernels before 5.3, which give no
    // descriptor of a process, at once).
    bool endUnknown = false;
};

// A program that these start, or that replaces the caller, begins with SIGCHLD and SIGPIPE at their
// default actions and ignores every other signal that the caller ignores. A started program's parent is a
// process of the caller's ("program-waiter") that shares its memory, starts the program, waits for it and
// reports how it ended: its end is read whatever the caller does with SIGCHLD, and raises no SIGCHLD in
// the caller. A start copies none of the caller's memory, costs no more than a fork and an exec whatever
// the caller's size, and may come from any thread, whatever its stack. A start counts two processes, the
// waiter and the program, against the user's limit on processes (RLIMIT_NPROC).

// Runs `program` with `arguments` (argv[0] first) and waits for it to end. A downloaded file carries no
// execute permission, so the owner's is added first. The program inherits standard input, output and
// error only: none of the caller's other descriptors (sockets, pipes, files).
ProgramRun RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments);

// Runs the program whose bytes the descriptor `image` holds (an executable file, or a script that starts
// with "#!") with `arguments` (argv[0] first) and waits for it to end; no name on disk is looked up, so no
// file renamed meanwhile can take its place. The program inherits standard input, output and error only:
// an executable starts from the descriptor itself, which its exec closes, so neither it nor what it
// starts holds its image open. A script's interpreter reads the script by name ("/proc/self/fd/3"), so a
// script keeps its image as descriptor 3, and the programs it starts inherit that unless they close it.
ProgramRun RunImageAndWait(int image, const std::vector<std::string>& arguments);

// Replaces the running program by `program` with `arguments` (argv[0] first), each passed exactly as
// given. Returns only when that fails.
void ReplaceProcess(const std::string& program, const std::vector<std::string>& arguments);

} // namespace Vantrel::Platform

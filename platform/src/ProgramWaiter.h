#pragma once

#include <signal.h>
#include <unistd.h>

#include <cstdint>

namespace Vantrel::Platform {

// The waiter is the process that starts a program and waits for it on the caller's behalf. It shares
// the caller's memory (so a start copies none of it, whatever the caller's size) and runs on a stack of
// its own; it makes system calls only, since the caller's other threads run on meanwhile. It starts the
// program the same way, in a process that shares the memory until its exec, on a second stack.

// The waiter's descriptors beyond the standard ones: the image the program runs from (which a script
// keeps), the pipe through which the waiter reports to the caller, and the pipe whose end tells it to go
// on and wait for the program. Every other one is closed.
constexpr int kImageDescriptor = STDERR_FILENO + 1;
constexpr int kReportDescriptor = kImageDescriptor + 1;
constexpr int kGoAheadDescriptor = kReportDescriptor + 1;

// Signals whose ignoring a program does not expect to inherit: with SIGCHLD ignored its children vanish
// unwaited, with SIGPIPE ignored it goes on writing to a pipe nobody reads. A program started or put in
// the caller's place gets them with their plain default action; any other ignored signal stays ignored,
// as an exec keeps it (nohup relies on that for SIGHUP).
constexpr int kDefaultedSignals[] = {SIGCHLD, SIGPIPE};

// All that the waiter and the program's process read, prepared by the caller, in the caller's memory
// until the waiter has ended.
struct WaiterStart {
    // Started by this name; null to start from the image itself.
    const char* program = nullptr;
    // The descriptor that becomes kImageDescriptor, or -1.
    int image = -1;
    // Whether kImageDescriptor stays open in the program.
    bool keepImage = false;
    char* const* argv = nullptr;
    char* const* environment = nullptr;
    // Below this number the waiter closes descriptors one by one where it can neither close them all
    // at once nor list them.
    int descriptorLimit = 0;
    // The write end of the report pipe and the read end of the go-ahead pipe, as the caller holds them.
    int report = -1;
    int goAhead = -1;
    // The caller's signal mask (the system's own set), which the program gets.
    uint64_t signalMask = 0;
    // Where the program's process runs until its exec.
    void* programStackTop = nullptr;
    // Written by the system as the program's process is made, so that the caller knows it even when
    // the waiter is killed before its report; 0 while there is none.
    volatile int programId = 0;
};

// What the waiter reports, in this order: that the program could not start (the error number, before or
// at its exec), the program's process id (then it waits until the caller has closed the go-ahead pipe's
// write end), and how the program ended (its wait status).
struct WaiterReport {
    enum Kind : int { StartError, ProgramStarted, WaitStatus } kind;
    int value;
};

// The waiter's body, for Raw::Clone with a WaiterStart; its result is its exit status.
int WaiterMain(void* start);

} // namespace Vantrel::Platform

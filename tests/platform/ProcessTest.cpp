#include "platform/Process.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

using Vantrel::Platform::ProgramRun;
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

TEST(RunProgramAndWait, ProgramInheritsOnlyStandardDescriptors)
{
    // A pipe end opened without close-on-exec, as a library may leave one; high above what a shell uses.
    constexpr int kInheritable = 200;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(dup2(ends[1], kInheritable), kInheritable);
    ASSERT_EQ(fcntl(kInheritable, F_GETFD) & FD_CLOEXEC, 0);

    TempFolder folder;
    const ProgramRun run = RunScript(folder, "for d in 0 1 2; do [ -e /proc/$$/fd/$d ] || exit 1; done\n"
                                             "[ -e /proc/$$/fd/" + std::to_string(kInheritable) + " ] && exit 2\nexit 0");
    EXPECT_EQ(run.exitCode, 0) << "1: a standard descriptor is missing; 2: the pipe was inherited";

    close(kInheritable);
    close(ends[0]);
    close(ends[1]);
}

} // namespace

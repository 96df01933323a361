#include "platform/Process.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

using Vantrel::Platform::ProgramRun;
using Vantrel::Platform::RunImageAndWait;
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

// A program started from its image: an executable and a "#!" script both run with their arguments, a
// script from a file that no longer exists under any name, and beyond the standard descriptors the
// program has only its image (3).
TEST(RunImageAndWait, RunsExecutablesAndScriptsFromTheirDescriptor)
{
    TempFolder folder;
    const std::string script = folder.Write("program.sh", "#!/bin/sh\n[ \"$1\" = one ] || exit 4\n"
                                                          "[ -e /proc/$$/fd/4 ] && exit 5\nexit 3\n");
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        int exitCode;
    };
    const Case cases[] = {
        {"/bin/sh", {"sh", "-c", "exit 6"}, 6},
        {script, {"installer", "one"}, 3},
    };
    chmod(script.c_str(), 0700);
    std::vector<int> images;
    for (const Case& c : cases)
        images.push_back(open(c.program.c_str(), O_RDONLY | O_CLOEXEC));
    unlink(script.c_str()); // no name is looked up
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const int image = images[i];
        ASSERT_GE(image, 0) << c.program;
        const ProgramRun run = RunImageAndWait(image, c.arguments);
        close(image);
        EXPECT_EQ(run.startError, 0) << c.program;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.program;
    }
    EXPECT_EQ(RunImageAndWait(-1, {"none"}).startError, EBADF);
}

} // namespace

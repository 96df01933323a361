#include "platform/Process.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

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

// A pipe end opened without close-on-exec, as a library may leave one, at a number high above what a
// shell uses; closed with the object.
class InheritableDescriptor {
public:
    static constexpr int kNumber = 200;

    InheritableDescriptor()
    {
        EXPECT_EQ(pipe(mEnds), 0);
        EXPECT_EQ(dup2(mEnds[1], kNumber), kNumber);
        EXPECT_EQ(fcntl(kNumber, F_GETFD) & FD_CLOEXEC, 0);
    }
    ~InheritableDescriptor()
    {
        close(kNumber);
        close(mEnds[0]);
        close(mEnds[1]);
    }
    InheritableDescriptor(const InheritableDescriptor&) = delete;
    InheritableDescriptor& operator=(const InheritableDescriptor&) = delete;

private:
    int mEnds[2] = {-1, -1};
};

// Shell code that ends with 1 when a standard descriptor is missing and with 2 when one of `absent` is open.
std::string CheckDescriptors(const std::vector<int>& absent)
{
    std::string numbers;
    for (const int number : absent)
        numbers += " " + std::to_string(number);
    return "for d in 0 1 2; do [ -e /proc/$$/fd/$d ] || exit 1; done\n"
           "for d in" + numbers + "; do [ -e /proc/$$/fd/$d ] && exit 2; done\n";
}

TEST(RunProgramAndWait, ProgramInheritsOnlyStandardDescriptors)
{
    const InheritableDescriptor inheritable;
    TempFolder folder;
    const ProgramRun run = RunScript(folder, CheckDescriptors({InheritableDescriptor::kNumber}) + "exit 0");
    EXPECT_EQ(run.exitCode, 0) << "1: a standard descriptor is missing; 2: the pipe was inherited";
}

// A program started from its image: an executable and a "#!" script both run with their arguments, a
// script from a file that no longer exists under any name. Of the caller's descriptors, inheritable ones
// included, the program gets the standard ones only, and a script its image as descriptor 3 besides: an
// executable does not keep its image open, so neither do the programs it starts.
TEST(RunImageAndWait, RunsExecutablesAndScriptsFromTheirDescriptor)
{
    const InheritableDescriptor inheritable;
    TempFolder folder;
    const std::string script = folder.Write("program.sh", "");
    chmod(script.c_str(), 0700);
    // Both images inheritable, as a careless caller may hold them.
    const int executable = open("/bin/sh", O_RDONLY);
    const int scriptImage = open(script.c_str(), O_RDONLY);
    ASSERT_GE(executable, 0);
    ASSERT_GE(scriptImage, 0);
    std::vector<int> inherited{InheritableDescriptor::kNumber};
    for (const int image : {executable, scriptImage})
        if (image != 3)
            inherited.push_back(image);
    const std::string checks = CheckDescriptors(inherited);
    {
        // Written now that the numbers are known, then unlinked: no name is looked up.
        std::ofstream(script) << "#!/bin/sh\n[ \"$1\" = one ] || exit 4\n" << checks << "[ -e /proc/$$/fd/3 ] || exit 5\nexit 3\n";
        unlink(script.c_str());
    }
    struct Case {
        const char* what;
        int image;
        std::vector<std::string> arguments;
        int exitCode;
    };
    const Case cases[] = {
        {"executable", executable, {"sh", "-c", checks + "[ -e /proc/$$/fd/3 ] && exit 5\nexit 6"}, 6},
        {"script", scriptImage, {"installer", "one"}, 3},
    };
    for (const Case& c : cases) {
        const ProgramRun run = RunImageAndWait(c.image, c.arguments);
        close(c.image);
        EXPECT_EQ(run.startError, 0) << c.what;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << " (1: a standard descriptor is missing; 2: one of the caller's was "
                                            << "inherited; 5: descriptor 3 is missing in a script, open in an executable)";
    }
    EXPECT_EQ(RunImageAndWait(-1, {"none"}).startError, EBADF);
}

} // namespace

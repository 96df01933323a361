#include "platform/Process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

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

constexpr int kImageDescriptor = STDERR_FILENO + 1;

// The child's descriptor actions: every descriptor above standard error is closed, whether or not it
// was opened close-on-exec; a program image given is kept as kImageDescriptor.
class ChildDescriptors {
public:
    explicit ChildDescriptors(std::optional<int> image = std::nullopt)
    {
        mError = posix_spawn_file_actions_init(&mActions);
        if (mError == 0 && image)
            mError = posix_spawn_file_actions_adddup2(&mActions, *image, kImageDescriptor);
        if (mError == 0)
            mError = posix_spawn_file_actions_addclosefrom_np(&mActions, image ? kImageDescriptor + 1 : kImageDescriptor);
    }
    ~ChildDescriptors() { posix_spawn_file_actions_destroy(&mActions); }
    ChildDescriptors(const ChildDescriptors&) = delete;
    ChildDescriptors& operator=(const ChildDescriptors&) = delete;

    // The system's error number when the actions could not be set up, else 0.
    int Error() const { return mError; }
    const posix_spawn_file_actions_t* Actions() const { return &mActions; }

private:
    posix_spawn_file_actions_t mActions{};
    int mError = 0;
};

ProgramRun SpawnAndWait(const std::string& program, const std::vector<std::string>& arguments,
                        const ChildDescriptors& descriptors)
{
    ProgramRun run;
    if ((run.startError = descriptors.Error()) != 0)
        return run;
    std::vector<char*> argv = ArgumentVector(arguments);
    pid_t child = 0;
    run.startError = posix_spawn(&child, program.c_str(), descriptors.Actions(), nullptr, argv.data(), environ);
    if (run.startError != 0)
        return run;

    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            run.startError = errno;
            return run;
        }
    }
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    return run;
}

} // namespace

ProgramRun RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments)
{
    AddOwnerExecute(program);
    return SpawnAndWait(program, arguments, ChildDescriptors());
}

ProgramRun RunImageAndWait(int image, const std::vector<std::string>& arguments)
{
    // Resolved in the child, once its descriptor actions are done.
    return SpawnAndWait("/proc/self/fd/" + std::to_string(kImageDescriptor), arguments, ChildDescriptors(image));
}

void ReplaceProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv = ArgumentVector(arguments);
    execv(program.c_str(), argv.data());
}

} // namespace Vantrel::Platform

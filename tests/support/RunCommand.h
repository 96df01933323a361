#pragma once

// Runs a program through the shell, as a user would, for tests of whole programs.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace Vantrel::Testing {

struct ProgramRun {
    int exitCode = -1;
    std::string output;
};

// Standard output captured, standard error dropped; the exit code, or -1 when the program did not exit.
inline ProgramRun RunCommand(const std::string& command)
{
    ProgramRun run;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::array<char, 4096> buffer;
    while (size_t read = fread(buffer.data(), 1, buffer.size(), pipe))
        run.output.append(buffer.data(), read);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A path or word as one shell argument.
inline std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

} // namespace Vantrel::Testing

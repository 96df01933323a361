#pragma once

// Runs a program through the shell, as a user would, for tests of whole programs.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

namespace Vantrel::Testing {

struct ProgramRun {
    int exitCode = -1;
    std::string output;
    // Standard error, kept apart from the output that tests parse; a sanitizer's report lands here.
    std::string errors;
};

// Both streams of a run, for the failure message of a test that asserts its exit code.
inline std::ostream& operator<<(std::ostream& stream, const ProgramRun& run)
{
    return stream << run.output << "\n---- standard error ----\n" << run.errors;
}

// Standard output and standard error captured apart; the exit code, or -1 when the program did not exit.
inline ProgramRun RunCommand(const std::string& command)
{
    ProgramRun run;
    std::string errorsPath = (std::filesystem::temp_directory_path() / "run-errors-XXXXXX").string();
    const int errorsFile = mkstemp(errorsPath.data());
    if (errorsFile < 0)
        return run;
    close(errorsFile);
    FILE* pipe = popen((command + " 2>'" + errorsPath + "'").c_str(), "r");
    if (pipe != nullptr) {
        std::array<char, 4096> buffer;
        while (size_t read = fread(buffer.data(), 1, buffer.size(), pipe))
            run.output.append(buffer.data(), read);
        const int status = pclose(pipe);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream errors(errorsPath, std::ios::binary);
        run.errors.assign(std::istreambuf_iterator<char>(errors), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(errorsPath);
    return run;
}

// A path or word as one shell argument.
inline std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

} // namespace Vantrel::Testing

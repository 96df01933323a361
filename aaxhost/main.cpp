// aaxhost: a small AAX host for trying a plug-in library from the command line.
#include "DescriptionText.h"
#include "PlugInLibrary.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr int kUsageError = 1;
constexpr int kLibraryError = 2;

int Usage()
{
    std::fputs("Usage: aaxhost describe LIBRARY\n", stderr);
    return kUsageError;
}

int Describe(const std::string& path)
{
    std::error_code ignored;
    // Open expects an absolute path; the error code is discarded, leaving any problem for Open to
    // report.
    const std::string absolute = std::filesystem::absolute(path, ignored).string();
    std::string error;
    const auto library = Vantrel::AAXHost::PlugInLibrary::Open(absolute, error);
    if (library == nullptr) {
        std::fprintf(stderr, "aaxhost: %s\n", error.c_str());
        return kLibraryError;
    }
    std::fputs(Vantrel::AAXHost::DescriptionText(*library).c_str(), stdout);
    // The description is printed even when registration failed, but the exit code then signals a
    // library error.
    return library->RegistrationResult() == AAX_SUCCESS ? 0 : kLibraryError;
}

} // namespace

int main(int argc, char** argv)
{
    // Exactly the describe command with one path is accepted; anything else prints usage and
    // returns 1.
    if (argc == 3 && std::string(argv[1]) == "describe")
        return Describe(argv[2]);
    return Usage();
}

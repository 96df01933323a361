// aaxhost: a small AAX host for trying a plug-in library from the command line.
#include "Commands.h"
#include "DescriptionText.h"
#include "PlugInLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

using namespace Vantrel::AAXHost;

constexpr int kUsageError = 1;

int Usage()
{
    std::fputs("Usage: aaxhost describe LIBRARY\n"
               "       aaxhost parameters LIBRARY [OPTIONS]\n"
               "       aaxhost play LIBRARY WAV PNG [--automate ID=FROM:TO] [OPTIONS]\n"
               "       aaxhost save-state LIBRARY FILE [OPTIONS]\n"
               "       aaxhost load-state LIBRARY FILE\n"
               "       aaxhost editor LIBRARY SECONDS PNG [OPTIONS]\n"
               "Options: --set ID=VALUE  --load-state FILE  --block N (1 to 4096)  --rate HZ (8000 to 192000)\n",
               stderr);
    return kUsageError;
}

int Describe(const std::string& path)
{
    std::error_code ignored;
    const std::string absolute = std::filesystem::absolute(path, ignored).string();
    std::string error;
    const auto library = PlugInLibrary::Open(absolute, error);
    if (library == nullptr) {
        std::fprintf(stderr, "aaxhost: %s\n", error.c_str());
        return kLibraryError;
    }
    std::fputs(DescriptionText(*library).c_str(), stdout);
    return library->RegistrationResult() == AAX_SUCCESS ? 0 : kLibraryError;
}

bool ParseNumber(const char* text, double low, double high, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return *end == '\0' && value >= low && value <= high;
}

// Options of every verb but describe; false on an unknown or malformed one.
bool ParseOptions(int argc, char** argv, CommandOptions& options)
{
    options.library = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.rfind("--", 0) != 0) {
            options.arguments.push_back(word);
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const char* value = argv[++i];
        double number = 0;
        if (word == "--automate")
            options.automations.push_back(value);
        else if (word == "--set")
            options.settings.push_back(value);
        else if (word == "--load-state")
            options.stateToLoad = value;
        else if (word == "--block" && ParseNumber(value, 1, 4096, number) && number == int(number))
            options.blockSize = int32_t(number);
        else if (word == "--rate" && ParseNumber(value, 8000, 192000, number))
            options.sampleRate = float(number);
        else
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "describe")
        return Describe(argv[2]);
    struct Verb {
        int (*run)(const CommandOptions&);
        size_t arguments;
    };
    const std::map<std::string, Verb> verbs = {
        {"parameters", {ListParameters, 0}}, {"play", {Play, 2}},          {"save-state", {SaveState, 1}},
        {"load-state", {LoadState, 1}},      {"editor", {ShowEditor, 2}},
    };
    CommandOptions options;
    if (argc < 3 || verbs.count(argv[1]) == 0 || !ParseOptions(argc, argv, options))
        return Usage();
    const Verb& verb = verbs.at(argv[1]);
    if (options.arguments.size() != verb.arguments)
        return Usage();
    return verb.run(options);
}

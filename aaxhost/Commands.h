#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Vantrel::AAXHost {

// What the aaxhost program's verbs take beyond the library: the options after it.
struct CommandOptions {
    std::string library;
    std::vector<std::string> arguments;       // positional, after the library
    std::vector<std::string> automations;     // --automate ID=FROM:TO
    std::vector<std::string> settings;        // --set ID=VALUE
    std::optional<std::string> stateToLoad;   // --load-state FILE
    int32_t blockSize = 256;                  // --block N
    float sampleRate = 48000.0f;              // --rate HZ
};

// Each verb prints what it did on standard output and answers the program's exit code: 0 done, 2 the
// library or its effect failed, 3 a file could not be read or written.
int ListParameters(const CommandOptions& options);
int Play(const CommandOptions& options);       // arguments: WAV PNG
int SaveState(const CommandOptions& options);  // arguments: FILE
int LoadState(const CommandOptions& options);  // arguments: FILE
int ShowEditor(const CommandOptions& options); // arguments: SECONDS PNG

inline constexpr int kLibraryError = 2;
inline constexpr int kFileError = 3;

} // namespace Vantrel::AAXHost

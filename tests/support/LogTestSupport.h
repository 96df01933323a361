#pragma once

#include "CLog.h"
#include "CapturedOutput.h"
#include "TempFolder.h"

#include <string>

namespace Vantrel::Testing {

// An engine of its own for each test, its configuration loaded from `config` text.
inline CLog& FreshEngine(const TempFolder& folder, const std::string& config)
{
    CSingleton<CLog>::DestroyInstance();
    CLog& engine = *CSingleton<CLog>::GetInstance();
    engine.LoadConfig(folder.Write("log.conf", config));
    return engine;
}

// Ends the engine, so that everything it stored has been written out.
inline void EndEngine()
{
    CSingleton<CLog>::DestroyInstance();
}

// A log engine of its own with `config` from construction on; Text ends it, so that every line has
// been written, and returns the captured output.
class LogCapture {
public:
    explicit LogCapture(const std::string& config) { FreshEngine(mFolder, config); }
    ~LogCapture() { EndEngine(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string Text()
    {
        EndEngine();
        return mOutput.Text();
    }

private:
    CapturedOutput mOutput;
    TempFolder mFolder;
};

inline size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace Vantrel::Testing

#include "LogOutput.h"

void LogOutput::Bytes(const char* bytes, std::size_t count)
{
    std::lock_guard lock(mMutex);
    Stream().write(bytes, static_cast<std::streamsize>(count));
    Stream().flush();
}

bool LogOutput::OpenFile(const std::string& path)
{
    std::lock_guard lock(mMutex);
    mFile.open(path, std::ios::out | std::ios::app);
    return mFile.is_open();
}

bool LogOutput::FileOpen()
{
    std::lock_guard lock(mMutex);
    return mFile.is_open();
}

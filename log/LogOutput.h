#pragma once

#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

// Where one engine writes: standard output, or its output file once one is open. Each engine has its
// own, under its own lock. std::cout is written to but never redirected: the engines of two modules,
// and the host's own output, must not end up in each other's files.
class LogOutput {
public:
    template <class... Parts>
    void Line(const Parts&... parts)
    {
        std::lock_guard lock(mMutex);
        (Stream() << ... << parts) << std::endl;
    }

    // Runs `action` on the current stream with the lock held (stream state, unflushed parts).
    template <class Action>
    void With(Action&& action)
    {
        std::lock_guard lock(mMutex);
        action(Stream());
    }

    // Appends everything written from now on to the file at `path`; false when it cannot be opened.
    bool OpenFile(const std::string& path);
    bool FileOpen();

private:
    std::ostream& Stream() { return mFile.is_open() ? static_cast<std::ostream&>(mFile) : std::cout; }

    std::mutex mMutex;
    std::ofstream mFile;
};

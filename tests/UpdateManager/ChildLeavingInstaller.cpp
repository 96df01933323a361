// A stand-in for an executable installer that starts the installed product and ends before it: its child,
// a shell, waits until the installer has ended, then lists its own open descriptors (as "ls -l" shows
// them) in "<argv[0]>.descriptors". A minute at most: a child whose test crashed ends on its own.
#include <unistd.h>

#include <string>

int main(int, char** argv)
{
    const std::string list = std::string(argv[0]) + ".descriptors";
    const std::string script = "i=0; while kill -0 " + std::to_string(::getpid()) +
                               " 2>/dev/null && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                               "ls -l /proc/$$/fd > '" + list + ".part' && mv '" + list + ".part' '" + list + "'\n";
    if (::fork() == 0) {
        ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return 0;
}

#include "platform/ThreadId.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace Vantrel::Platform {

uint32_t CurrentThreadId()
{
    // Trivially destructible so that a module holding it can still be unloaded.
    thread_local const uint32_t id = static_cast<uint32_t>(gettid());
    return id;
}

bool ThreadExists(uint32_t id)
{
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/task/%u", id);
    struct stat status;
    return ::stat(path, &status) == 0;
}

} // namespace Vantrel::Platform

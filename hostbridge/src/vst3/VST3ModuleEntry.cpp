#include "VST3ModuleEntry.h"

#include "CDynamicLibrary.h"

#include <dlfcn.h>

bool EnterVST3Module(const CDynamicLibrary& library, const std::string& path, bool& entered)
{
    entered = false;
    auto entry = library.GetFunction<bool(void*)>("ModuleEntry");
    if (!entry)
        return true;
    // The module is loaded already: this only finds its handle, and gives the extra reference back.
    void* handle = ::dlopen(CDynamicLibrary::ModuleFileFor(path).c_str(), RTLD_NOW | RTLD_NOLOAD);
    const bool accepted = entry(handle);
    if (handle != nullptr)
        ::dlclose(handle);
    entered = accepted;
    return accepted;
}

void ExitVST3Module(const CDynamicLibrary& library)
{
    if (auto exit = library.GetFunction<bool()>("ModuleExit"))
        exit();
}

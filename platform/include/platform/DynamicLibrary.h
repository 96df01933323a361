#pragma once

#include <cstdint>
#include <string>

namespace Vantrel::Platform {

// A loaded module (shared library); null when nothing is loaded.
using ModuleHandle = void*;

// Loads the module at `path` with every symbol bound at once and none of them shared with modules
// loaded later. Only an absolute path is loaded: an empty path or one without a leading "/" would make
// the loader search its library path or hand back the program itself, so it gives null.
ModuleHandle LoadModule(const std::string& path);

// The address of the exported symbol `name`, or null.
void* FindModuleSymbol(ModuleHandle module, const char* name);

// Releases a module that LoadModule returned; a null handle is ignored.
void FreeModule(ModuleHandle module);

// The loader's text for the calling thread's last failed LoadModule or FindModuleSymbol.
std::string LastModuleError();

// How many modules LoadModule has loaded and FreeModule has released in this process, so that tests
// can check that every load is paired with one release.
struct ModuleCallCounts {
    uint64_t loads = 0;
    uint64_t frees = 0;
};
ModuleCallCounts ModuleCalls();

} // namespace Vantrel::Platform

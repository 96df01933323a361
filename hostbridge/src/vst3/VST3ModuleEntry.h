#pragma once

#include <string>

class CDynamicLibrary;

// The Linux VST 3 module convention: a module that exports ModuleEntry gets it, with its dlopen handle,
// after loading, and ModuleExit before it is unloaded; modules without them need neither.
// False when ModuleEntry refused: the module must not be used then. `entered` tells whether
// ModuleExit is owed.
bool EnterVST3Module(const CDynamicLibrary& library, const std::string& path, bool& entered);
void ExitVST3Module(const CDynamicLibrary& library);

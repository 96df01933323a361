#pragma once

#include "platform/DynamicLibrary.h"

#include <functional>
#include <string>

// Holds one loaded module of a hosted plug-in. Used on the main thread only.
class CDynamicLibrary {
public:
    CDynamicLibrary() = default;
    ~CDynamicLibrary();
    CDynamicLibrary(const CDynamicLibrary&) = delete;
    CDynamicLibrary& operator=(const CDynamicLibrary&) = delete;

    // Loads the module at an absolute path; a path naming a "Name.vst3" bundle folder loads
    // "Contents/x86_64-linux/Name.so" inside it. Anything else (empty, relative, a plain folder, a file
    // that is no module) gives false. A module loaded before is released first.
    bool Load(const std::string& path);

    // The exported function `name` with the signature F; empty when it is not exported or nothing is
    // loaded. It is valid only while this holder keeps its module.
    template <class F>
    std::function<F> GetFunction(const std::string& name) const
    {
        void* address = FindSymbol(name);
        if (address == nullptr)
            return {};
        return reinterpret_cast<F*>(address);
    }

    void Free();
    bool IsLoaded() const { return mModule != nullptr; }

    // The file that Load opens for `path`, or "" when it loads nothing.
    static std::string ModuleFileFor(const std::string& path);

private:
    void* FindSymbol(const std::string& name) const;

    Vantrel::Platform::ModuleHandle mModule = nullptr;
};

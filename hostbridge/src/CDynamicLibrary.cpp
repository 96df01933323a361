/*
 * Loads and releases one hosted plug-in module and looks up its exported symbols. Load first
 * releases any module held, turns the given path into a module file through ModuleFileFor, and
 * opens that file through the platform layer; FindSymbol and the destructor both work from
 * mModule, which Free sets back to null.
 */
#include "CDynamicLibrary.h"

#include "CLog.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

CDynamicLibrary::~CDynamicLibrary()
{
    Free();
}

std::string CDynamicLibrary::ModuleFileFor(const std::string& path)
{
    // Only absolute paths are accepted; an empty or relative path gives "", so Load logs it and
    // fails.
    if (path.empty() || path.front() != '/')
        return {};
    std::error_code error;
    const fs::path given(path);
    if (!fs::is_directory(given, error))
        return fs::is_regular_file(given, error) ? path : std::string();
    // A bundle folder: "Name.vst3/Contents/x86_64-linux/Name.so".
    const fs::path bundle = given.has_filename() ? given : given.parent_path();
    if (bundle.extension() != ".vst3")
        return {};
    const fs::path inner = bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so");
    return fs::is_regular_file(inner, error) ? inner.string() : std::string();
}

bool CDynamicLibrary::Load(const std::string& path)
{
    // Freeing first means a failed Load leaves nothing loaded, not the earlier module.
    Free();
    const std::string file = ModuleFileFor(path);
    if (file.empty()) {
        CLog::Error("bundle", "No module file at \"", path, "\"");
        return false;
    }
    mModule = Vantrel::Platform::LoadModule(file);
    if (mModule == nullptr) {
        CLog::Error("bundle", "Cannot load \"", file, "\": ", Vantrel::Platform::LastModuleError());
        return false;
    }
    return true;
}

void CDynamicLibrary::Free()
{
    Vantrel::Platform::FreeModule(mModule);
    mModule = nullptr;
}

void* CDynamicLibrary::FindSymbol(const std::string& name) const
{
    return mModule != nullptr ? Vantrel::Platform::FindModuleSymbol(mModule, name.c_str()) : nullptr;
}

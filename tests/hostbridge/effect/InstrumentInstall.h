#pragma once

#include <filesystem>

namespace HostBridgeTesting {

// Installs `module` as the hosted "Halvion V3" in PROGRAM_FILES/VstPlugins, where the bridge looks for
// it: a "Halvion V3.vst3" bundle for the VST 3 kind, a plain "Halvion V3.so" for the VST 2 kind. The
// installed module's path.
inline std::filesystem::path InstallInstrument(const std::filesystem::path& programFiles, bool vst3,
                                               const std::filesystem::path& module)
{
    const std::filesystem::path plugins = programFiles / "VstPlugins";
    const std::filesystem::path installed =
        vst3 ? plugins / "Halvion V3.vst3" / "Contents" / "x86_64-linux" / "Halvion V3.so" : plugins / "Halvion V3.so";
    std::filesystem::create_directories(installed.parent_path());
    std::filesystem::create_symlink(module, installed);
    return installed;
}

} // namespace HostBridgeTesting

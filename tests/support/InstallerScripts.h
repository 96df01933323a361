#pragma once

#include "EngineConstants.h"
#include "TempFolder.h"

#include <filesystem>
#include <string>

namespace Vantrel::Testing {

// A shell-script installer, written as a download leaves it: without execute permission. The script
// records its arguments, one per line, in `<name>.args` beside it, then runs `body`.
inline std::string WriteInstallerScript(const TempFolder& folder, const std::string& name, const std::string& body)
{
    return folder.Write(name, "#!/bin/sh\n"
                              "for argument in \"$@\"; do echo \"$argument\"; done > \"$0.args\"\n" +
                                  body + "\n");
}

// Where the updater runs an installer from: the copy that it checked, in a private folder beside it.
// A script's "$0" names the copy.
inline std::string RunCopyOf(const std::string& installer)
{
    const std::filesystem::path path(installer);
    return (path.parent_path() / UpdateManager::kRunSubfolder / path.filename()).string();
}

// The arguments that the run copy of `installer` recorded.
inline std::string RecordedArguments(const std::string& installer)
{
    return ReadFile(RunCopyOf(installer) + ".args");
}

// A gate at which blocking installer scripts wait. It opens when the object goes, whatever the test's
// assertions did, and a script never waits for it longer than a minute: one that outlives its test
// (a crash) ends on its own.
class InstallerGate {
public:
    explicit InstallerGate(const TempFolder& folder) : mFolder(folder) {}
    ~InstallerGate() { Open(); }
    InstallerGate(const InstallerGate&) = delete;
    InstallerGate& operator=(const InstallerGate&) = delete;

    // Shell code that waits until the gate opens.
    std::string WaitCode() const
    {
        return "i=0; while [ ! -e '" + mFolder / kName + "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done";
    }

    void Open() const { mFolder.Write(kName, ""); }

private:
    static constexpr const char* kName = "gate";
    const TempFolder& mFolder;
};

} // namespace Vantrel::Testing

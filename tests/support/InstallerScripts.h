#pragma once

#include "TempFolder.h"

#include <string>

namespace Vantrel::Testing {

// A shell-script installer's text, and the script written as a download leaves it: without execute
// permission. The script records its arguments, one per line, in `<name>.args` beside where it is
// written (wherever a copy of it runs from: the updater starts it from memory, so "$0" names no file),
// then runs `body`.
inline std::string InstallerScript(const TempFolder& folder, const std::string& name, const std::string& body)
{
    const std::string arguments = folder / (name + ".args");
    return "#!/bin/sh\n"
           "for argument in \"$@\"; do echo \"$argument\"; done > '" + arguments + "'\n" + body + "\n";
}

inline std::string WriteInstallerScript(const TempFolder& folder, const std::string& name, const std::string& body)
{
    return folder.Write(name, InstallerScript(folder, name, body));
}

// The arguments that a run of the script written as `installer` recorded.
inline std::string RecordedArguments(const std::string& installer)
{
    return ReadFile(installer + ".args");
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

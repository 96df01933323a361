// What one build of the plug-in module fixes: the kind of plug-in it hosts and its ProgramData folder.
// Compiled into each module with HOSTBRIDGE_MODULE_* defined by its build.
#include "HostBridge_Defines.h"

#include "CLog.h"

namespace BuildInfo {

const char VST_PLUGIN_KIND[] = HOSTBRIDGE_MODULE_PLUGIN_KIND;
const char VST_FILE_EXTENSION[] = HOSTBRIDGE_MODULE_FILE_EXTENSION;
const char PROGRAM_DATA_FOLDER[] = HOSTBRIDGE_MODULE_PROGRAM_DATA_FOLDER;

} // namespace BuildInfo

namespace {

// Every log engine of this module starts with the settings in the ProgramData folder, before any entry
// point of the module can run.
const bool gStartupConfigNamed = [] {
    CLog::SetStartupConfig(HOSTBRIDGE_MODULE_PROGRAM_DATA_FOLDER "log.conf");
    return true;
}();

} // namespace

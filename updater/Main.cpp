// The updater program: runs the update in its window, then starts the product again in its own place
// when an install completed and a program was given after "--".
#include "CLog.h"
#include "JUCEUpdaterApplication.h"
#include "platform/Process.h"

#include <cstdlib>

int main(int argc, char* argv[])
{
    using Vantrel::Updater::Relaunch;

    juce::JUCEApplicationBase::createInstance = &Vantrel::Updater::CreateUpdaterApplication;
    // 0 after the window ended, 1 when the update could not start.
    const int exitCode = juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));

    if (Relaunch::requested && !Relaunch::arguments.empty()) {
        const std::vector<std::string> arguments = Relaunch::arguments;
        Vantrel::Platform::ReplaceProcess(arguments.front(), arguments);
        std::exit(1);
    }
    CSingleton<CLog>::GetInstance();
    CSingleton<CLog>::DestroyInstance();
    return exitCode;
}

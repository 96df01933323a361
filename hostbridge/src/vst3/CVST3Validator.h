#pragma once

#include <string>

namespace Steinberg {
class IPluginFactory;
struct PClassInfo;
}

// A diagnostic run over a VST 3 module before it is hosted: its factory, its classes, the buses of each
// audio class and an initialize/terminate round of each, all written to the log ("bundle", debug). It
// loads the module on its own and changes nothing for the host.
class CVST3Validator {
public:
    explicit CVST3Validator(std::string path) : mPath(std::move(path)) {}

    // The number of problems found; -1 when the module could not be opened.
    int Run();

private:
    void CheckAudioClass(Steinberg::IPluginFactory& factory, const Steinberg::PClassInfo& info);
    void Problem(const char* what);

    std::string mPath;
    int mProblems = 0;
};

// An AAX host may unload the hostbridge module while the plug-in module it hosted stays mapped (another
// handle holds it, or it cannot be unloaded at all), and that plug-in releases the run loop its editor kept
// only at its own unloading or exit: that call must still find the run loop and its code.
#include "EffectEditor.h"
#include "EffectInstance.h"
#include "InstrumentInstall.h"
#include "PlugInLibrary.h"
#include "ScriptedSynthControl.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace Vantrel::AAXHost;

// Opens an editor of the bridge over the scripted synth, installed as its instrument, that keeps its run
// loop until it unloads; closes it and unloads the bridge, then unloads the synth. What went wrong, or 0.
int EditThenUnloadTheBridgeBeforeTheModule()
{
    Vantrel::Testing::TempFolder folder;
    HostBridgeTesting::InstallInstrument(folder.Path(), true, SCRIPTED_SYNTH_MODULE);
    Vantrel::Testing::ScopedEnvironment x64("VANTREL_PROGRAMFILES_X64_DIR", folder.Path().c_str());
    Vantrel::Testing::ScopedEnvironment x86("VANTREL_PROGRAMFILES_X86_DIR", folder.Path().c_str());

    void* synth = dlopen(SCRIPTED_SYNTH_MODULE, RTLD_NOW | RTLD_LOCAL);
    auto configure = reinterpret_cast<ScriptedSynthConfigureFunction>(dlsym(synth, SCRIPTED_SYNTH_CONFIGURE));
    if (configure == nullptr || !configure("keep_run_loop=unload")) {
        std::fprintf(stderr, "no scripted synth\n");
        return 2;
    }
    {
        std::string error;
        auto library = PlugInLibrary::Open(HOSTBRIDGE_VST3_MODULE, error);
        HostTransport transport;
        auto instance = library != nullptr ? EffectInstance::Create(library, library->Description().effects.front()->effectID,
                                                                    transport, {}, error)
                                           : nullptr;
        if (instance == nullptr) {
            std::fprintf(stderr, "no instance: %s\n", error.c_str());
            return 3;
        }
        EffectEditor editor(*instance);
        if (!editor.Open(error)) {
            std::fprintf(stderr, "no editor: %s\n", error.c_str());
            return 4;
        }
        editor.Idle();
        editor.Close();
    }
    std::fprintf(stderr, "bridge unloaded\n");
    dlclose(synth);
    std::fprintf(stderr, "module unloaded\n");
    return 0;
}

// In a process of its own, which ends as a process ends: the bridge's static objects and what it pinned go
// at its exit.
TEST(HostBridgeUnloadOrder, AModuleThatOutlivesTheBridgeReleasesItsKeptRunLoopSafely)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(EditThenUnloadTheBridgeBeforeTheModule()), testing::ExitedWithCode(0), "module unloaded");
}

} // namespace

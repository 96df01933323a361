// An edit made in the hosted plug-in reaches the AAX side through the hostbridge module, and its echo from
// the AAX host does not go back to the plug-in. In-process, so that the test can make the plug-in edit.
#include "EffectInstance.h"
#include "PlugInLibrary.h"
#include "ScriptedSynthControl.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

int CountLines(const std::string& text, const std::string& line)
{
    int count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

TEST(HostBridgePluginEdit, ReachesTheAAXSideAndIsNotEchoedBack)
{
    Vantrel::Testing::TempFolder folder;
    const fs::path bundle = fs::path(folder.Path()) / "VstPlugins" / "Halvion V3.vst3" / "Contents" / "x86_64-linux";
    fs::create_directories(bundle);
    fs::create_symlink(SCRIPTED_SYNTH_MODULE, bundle / "Halvion V3.so");
    Vantrel::Testing::ScopedEnvironment x64("VANTREL_PROGRAMFILES_X64_DIR", folder.Path().c_str());
    Vantrel::Testing::ScopedEnvironment x86("VANTREL_PROGRAMFILES_X86_DIR", folder.Path().c_str());

    // The same module the bridge loads, for its hooks.
    void* synth = dlopen(SCRIPTED_SYNTH_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(synth, nullptr);
    auto fire = reinterpret_cast<ScriptedSynthFireFunction>(dlsym(synth, SCRIPTED_SYNTH_FIRE));
    auto readLog = reinterpret_cast<ScriptedSynthReadLogFunction>(dlsym(synth, SCRIPTED_SYNTH_READ_LOG));
    auto clearLog = reinterpret_cast<ScriptedSynthClearLogFunction>(dlsym(synth, SCRIPTED_SYNTH_CLEAR_LOG));
    ASSERT_TRUE(fire && readLog && clearLog);
    {
        std::string error;
        auto library = Vantrel::AAXHost::PlugInLibrary::Open(HOSTBRIDGE_VST3_MODULE, error);
        ASSERT_NE(library, nullptr) << error;
        Vantrel::AAXHost::HostTransport transport;
        auto instance = Vantrel::AAXHost::EffectInstance::Create(library, library->Description().effects.front()->effectID,
                                                                 transport, {}, error);
        ASSERT_NE(instance, nullptr) << error;

        clearLog();
        ASSERT_TRUE(fire("edit 1 0.7"));
        EXPECT_EQ(instance->Idle(), 1u) << "the plug-in's edit came to the AAX host as one set request";
        EXPECT_NEAR(instance->ParameterValue("1").value_or(-1), 0.7, 1e-6);
        std::string log(65536, '\0');
        log.resize(std::min(readLog(log.data(), log.size()), log.size() - 1));
        EXPECT_EQ(CountLines(log, "fire edit index=1 value=0.7 result=0"), 1) << log;
        EXPECT_EQ(CountLines(log, "setParamNormalized id=1 "), 0) << "no echo back to the plug-in:\n" << log;

        // A change from the AAX side back to the parameter's default still reaches the plug-in.
        clearLog();
        EXPECT_EQ(instance->SetParameter("1", 0.0), AAX_SUCCESS);
        log.assign(65536, '\0');
        log.resize(std::min(readLog(log.data(), log.size()), log.size() - 1));
        EXPECT_EQ(CountLines(log, "setParamNormalized id=1 value=0"), 1) << log;
    }
    dlclose(synth);
}

} // namespace

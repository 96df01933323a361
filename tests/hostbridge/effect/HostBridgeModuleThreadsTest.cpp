// The hostbridge modules in this process, as an AAX host drives them, over real hosted plug-ins of both
// kinds: render threads, the main thread's state loads and parameter changes, and a plug-in that automates
// from a thread of its own while the effect is being set up. Run under ThreadSanitizer, these show that the
// threads share nothing without a hand-over.
#include "ChunkStore.h"
#include "EffectInstance.h"
#include "HalvionTestHooks.h"
#include "PlugInLibrary.h"
#include "ScriptedSynthControl.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Vantrel::AAXHost;
using Vantrel::Testing::ScopedEnvironment;
using Vantrel::Testing::TempFolder;

struct Kind {
    const char* name;
    const char* bridge;     // the hostbridge module of that kind
    const char* instrument; // installed as the hosted "Halvion V3"
};

// Program Files of the test's own, with the instrument installed where the bridge looks for it; the
// instrument's module stays open while the test lasts, so that the test reaches its hooks.
class InstalledBridge {
public:
    explicit InstalledBridge(const Kind& kind) : mKind(kind)
    {
        const fs::path plugins = fs::path(mFolder.Path()) / "VstPlugins";
        fs::path module = plugins / "Halvion V3.so";
        if (std::string(kind.name) == "vst3")
            module = plugins / "Halvion V3.vst3" / "Contents" / "x86_64-linux" / "Halvion V3.so";
        fs::create_directories(module.parent_path());
        fs::create_symlink(kind.instrument, module);
        mInstrument = dlopen(module.c_str(), RTLD_NOW);
    }
    ~InstalledBridge()
    {
        mInstances.clear();
        mLibrary.reset();
        if (mInstrument != nullptr)
            dlclose(mInstrument);
    }

    template <class Function>
    Function Hook(const char* name) const
    {
        return mInstrument != nullptr ? reinterpret_cast<Function>(dlsym(mInstrument, name)) : nullptr;
    }

    EffectInstance* AddInstance()
    {
        std::string error;
        if (mLibrary == nullptr)
            mLibrary = PlugInLibrary::Open(mKind.bridge, error);
        if (mLibrary == nullptr || mLibrary->Description().effects.empty()) {
            ADD_FAILURE() << mKind.name << ": " << error;
            return nullptr;
        }
        auto instance = EffectInstance::Create(mLibrary, mLibrary->Description().effects.front()->effectID, mTransport,
                                               {48000.0f, 1024}, error);
        EXPECT_NE(instance, nullptr) << mKind.name << ": " << error;
        return instance != nullptr ? mInstances.emplace_back(std::move(instance)).get() : nullptr;
    }

private:
    const Kind mKind;
    TempFolder mFolder;
    ScopedEnvironment mProgramFiles{"VANTREL_PROGRAMFILES_X64_DIR", mFolder.Path().c_str()};
    ScopedEnvironment mProgramFilesX86{"VANTREL_PROGRAMFILES_X86_DIR", mFolder.Path().c_str()};
    void* mInstrument = nullptr;
    HostTransport mTransport;
    std::shared_ptr<PlugInLibrary> mLibrary;
    std::vector<std::unique_ptr<EffectInstance>> mInstances;
};

// Renders one instance on a thread of its own until told to stop.
class RenderThread {
public:
    explicit RenderThread(EffectInstance& instance)
        : mThread([this, &instance] {
              EffectInstance* instances[] = {&instance};
              while (!mStop.load()) {
                  EffectInstance::Render(instances, 64);
                  ++mBlocks;
              }
          })
    {
    }
    ~RenderThread()
    {
        mStop = true;
        mThread.join();
    }
    int Blocks() const { return mBlocks.load(); }

private:
    std::atomic<bool> mStop{false};
    std::atomic<int> mBlocks{0};
    std::thread mThread;
};

TEST(HostBridgeModuleThreads, TwoInstancesRenderWhileStatesLoadAndParametersChange)
{
    const Kind kinds[] = {{"vst3", HOSTBRIDGE_VST3_MODULE, HALVION_VST3_MODULE},
                          {"vst", HOSTBRIDGE_VST_MODULE, HALVION_VST2_MODULE}};
    for (const Kind& kind : kinds) {
        InstalledBridge bridge(kind);
        EffectInstance* first = bridge.AddInstance();
        EffectInstance* second = bridge.AddInstance();
        ASSERT_TRUE(first != nullptr && second != nullptr) << kind.name;
        std::vector<SavedChunk> state;
        std::string error;
        ASSERT_TRUE(SaveChunks(first->Parameters(), state, error)) << kind.name << ": " << error;

        RenderThread renderFirst(*first), renderSecond(*second);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int loads = 0;
        while ((loads < 100 || renderFirst.Blocks() < 100 || renderSecond.Blocks() < 100) &&
               std::chrono::steady_clock::now() < deadline) {
            ASSERT_TRUE(RestoreChunks(first->Parameters(), state, error)) << kind.name << ": " << error;
            ASSERT_TRUE(RestoreChunks(second->Parameters(), state, error)) << kind.name << ": " << error;
            EXPECT_EQ(first->SetParameter("0", (loads % 10) / 10.0), AAX_SUCCESS) << kind.name;
            first->Idle();
            ++loads;
        }
        EXPECT_GE(loads, 100) << kind.name;
        EXPECT_GE(renderFirst.Blocks(), 100) << kind.name;
        EXPECT_GE(renderSecond.Blocks(), 100) << kind.name;
    }
}

TEST(HostBridgeModuleThreads, AutomationFromThePluginsOwnThreadDuringSetUpIsSafe)
{
    const Kind kinds[] = {{"vst3", HOSTBRIDGE_VST3_MODULE, SCRIPTED_SYNTH_MODULE},
                          {"vst", HOSTBRIDGE_VST_MODULE, VST2_TEST_INSTRUMENT}};
    for (const Kind& kind : kinds) {
        InstalledBridge bridge(kind);
        if (std::string(kind.name) == "vst3") {
            const auto configure = bridge.Hook<ScriptedSynthConfigureFunction>(SCRIPTED_SYNTH_CONFIGURE);
            ASSERT_TRUE(configure != nullptr && configure("edit_thread=1"));
        } else {
            const auto control = bridge.Hook<HalvionTestControlProc>("HalvionGetTestControl");
            ASSERT_NE(control, nullptr);
            control()->setup = HalvionTestSetup{};
            control()->setup.automateFromOwnThread = true;
        }
        // The plug-in automates from its own thread from before EffectInit on: the edits that come
        // before it are dropped, those after it reach the AAX host.
        EffectInstance* instance = bridge.AddInstance();
        ASSERT_NE(instance, nullptr) << kind.name;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        size_t answered = 0;
        while (answered < 100 && std::chrono::steady_clock::now() < deadline)
            answered += instance->Idle();
        EXPECT_GE(answered, 100u) << kind.name << ": the plug-in's automation reaches the host after set-up";
        const std::vector<ParameterInfo> parameters = instance->ListParameters();
        ASSERT_GE(parameters.size(), 2u) << kind.name;
        EXPECT_EQ(parameters[1].id, "0") << kind.name;
    }
}

} // namespace

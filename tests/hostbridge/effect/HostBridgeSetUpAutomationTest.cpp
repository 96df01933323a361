// A hosted plug-in that automates from a thread of its own while the effect is set up, in both kinds:
// the scripted VST 3 synth (performEdit) and the VST 2 test instrument (audioMasterAutomate). Under
// ThreadSanitizer this shows that its edits never meet the parameter list while EffectInit fills it, nor
// the main thread's answers to them.
#include "InstalledBridge.h"

#include "HalvionTestHooks.h"
#include "ScriptedSynthControl.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace HostBridgeTesting;
using Vantrel::AAXHost::EffectController;
using Vantrel::AAXHost::ParameterInfo;

// Edits of the plug-in's thread that the test waits for.
constexpr size_t kEdits = 1000;

size_t SetRequests(const EffectController& controller)
{
    const std::vector<EffectController::Edit> edits = controller.Edits();
    return static_cast<size_t>(
        std::count_if(edits.begin(), edits.end(), [](const auto& edit) { return edit.kind == "set"; }));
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
        // The main thread answers the requests as a host does, and so forwards the plug-in's edits back to
        // its processor while the plug-in's thread goes on editing.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (SetRequests(instance->Controller()) < kEdits && std::chrono::steady_clock::now() < deadline)
            instance->Idle();
        EXPECT_GE(SetRequests(instance->Controller()), kEdits)
            << kind.name << ": the plug-in's automation reaches the host after set-up";
        const std::vector<ParameterInfo> parameters = instance->ListParameters();
        ASSERT_GE(parameters.size(), 2u) << kind.name;
        EXPECT_EQ(parameters[1].id, "0") << kind.name;
    }
}

} // namespace

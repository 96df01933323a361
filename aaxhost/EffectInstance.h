#pragma once

#include "AAX_PlugInLibrary.h"
#include "EffectController.h"
#include "HostTransport.h"
#include "PlugInLibrary.h"
#include "RenderContext.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Vantrel::AAXHost {

struct InstanceSettings {
    float sampleRate = 48000.0f;
    int32_t maxBlockSize = 1024;
};

struct ParameterInfo {
    std::string id;
    std::string name;
    double value = 0.0;
    double defaultValue = 0.0;
    uint32_t steps = 0;
    std::string valueText;
};

// One effect instance: its parameters object from the effect's factory, its controller, and one render
// context built from the effect's first component. Main-thread operations and the render thread's Render
// may run at the same time.
class EffectInstance {
public:
    static std::unique_ptr<EffectInstance> Create(std::shared_ptr<PlugInLibrary> library, const std::string& effectID,
                                                  HostTransport& transport, const InstanceSettings& settings,
                                                  std::string& error);
    ~EffectInstance();
    EffectInstance(const EffectInstance&) = delete;
    EffectInstance& operator=(const EffectInstance&) = delete;

    AAX_IACFEffectParameters& Parameters() { return *mParameters; }
    EffectController& Controller() { return mController; }
    RenderContext& Context() { return *mContext; }
    const std::shared_ptr<PlugInLibrary>& Library() const { return mLibrary; }
    const std::string& EffectID() const { return mEffectID; }

    // Main thread.
    AAX_Result SetParameter(const std::string& id, double normalizedValue);
    // The plug-in's wakeup, then answers its own set-value requests; the number answered.
    size_t Idle();
    std::vector<ParameterInfo> ListParameters();
    std::optional<double> ParameterValue(const std::string& id);

    // Render thread: one block of `frames` samples for instances of one effect, in one call of its render
    // procedure, as a host renders several instances together. False when the block does not fit.
    static bool Render(std::span<EffectInstance* const> instances, int32_t frames);

private:
    EffectInstance(std::shared_ptr<PlugInLibrary> library, std::string effectID,
                   const AAX_CComponentDescription& component, HostTransport& transport,
                   const InstanceSettings& settings);

    std::shared_ptr<PlugInLibrary> mLibrary;
    const std::string mEffectID;
    const AAX_CComponentDescription& mComponent;
    EffectController mController;
    std::unique_ptr<RenderContext> mContext;
    AAX_IACFEffectParameters* mParameters = nullptr;
};

} // namespace Vantrel::AAXHost

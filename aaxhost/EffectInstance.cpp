/*
 * Builds, drives and tears down one effect instance. Create checks that the effect exists and that
 * its first component has a render procedure, and builds the instance. It then has the factory
 * create the parameters object, initializes that object with the instance's controller and resets
 * each private field of the render context through it; any failure returns null with a message.
 * Afterwards the main thread uses the parameter methods and Idle, while Render runs one shared
 * render procedure over a batch of instances.
 */
#include "EffectInstance.h"

#include <array>

namespace Vantrel::AAXHost {

EffectInstance::EffectInstance(std::shared_ptr<PlugInLibrary> library, std::string effectID,
                               const AAX_CComponentDescription& component, HostTransport& transport,
                               const InstanceSettings& settings)
    : mLibrary(std::move(library))
    , mEffectID(std::move(effectID))
    , mComponent(component)
    , mController(settings.sampleRate)
    , mContext(std::make_unique<RenderContext>(component, settings.maxBlockSize, settings.sampleRate, &transport))
{
}

std::unique_ptr<EffectInstance> EffectInstance::Create(std::shared_ptr<PlugInLibrary> library,
                                                       const std::string& effectID, HostTransport& transport,
                                                       const InstanceSettings& settings, std::string& error)
{
    const AAX_CEffectDescription* effect = library->FindEffect(effectID);
    // Only the first component is used; an effect with no components, or whose first has no render
    // procedure, cannot be rendered and is refused.
    if (effect == nullptr || effect->components.empty() || effect->components.front()->processProc == nullptr) {
        error = "no effect \"" + effectID + "\" with a render procedure";
        return nullptr;
    }
    AAX_IACFClassFactory* factory = library->ClassFactory(effectID);
    if (factory == nullptr) {
        error = "no factory for \"" + effectID + "\"";
        return nullptr;
    }
    // The transport is shared, so each instance created with it sets the rate the tick position is
    // computed from; the latest creation's rate wins.
    transport.SetSampleRate(settings.sampleRate);
    // Plain new, because the constructor is private and make_unique cannot reach it.
    std::unique_ptr<EffectInstance> instance(
        new EffectInstance(std::move(library), effectID, *effect->components.front(), transport, settings));
    if (const AAX_Result result = factory->CreateEffectParameters(&instance->mParameters); result != AAX_SUCCESS) {
        error = "the effect parameters factory answered " + std::to_string(result);
        // Returning here destroys the instance; its destructor releases mParameters if the factory
        // set it.
        return nullptr;
    }
    // Initialize gets the controller, through which the plug-in posts its packets and parameter
    // edits.
    if (const AAX_Result result = instance->mParameters->Initialize(&instance->mController); result != AAX_SUCCESS) {
        error = "EffectInit answered " + std::to_string(result);
        return nullptr;
    }
    // Each private field's memory in the render context goes through ResetFieldData before any
    // block is rendered.
    for (const AAX_CFieldIndex field : instance->mContext->PrivateFields()) {
        const AAX_Result result = instance->mParameters->ResetFieldData(
            field, instance->mContext->FieldData(field), instance->mContext->FieldSize(field));
        if (result != AAX_SUCCESS) {
            error = "ResetFieldData for field " + std::to_string(field) + " answered " + std::to_string(result);
            return nullptr;
        }
    }
    return instance;
}

EffectInstance::~EffectInstance()
{
    if (mParameters != nullptr)
        mParameters->Release();
}

AAX_Result EffectInstance::SetParameter(const std::string& id, double normalizedValue)
{
    return mParameters->UpdateParameterNormalizedValue(id.c_str(), normalizedValue, AAX_eUpdateSource_Parameter);
}

size_t EffectInstance::Idle()
{
    // The wakeup runs first, so any set requests it posts are answered in this same call.
    mParameters->TimerWakeup();
    const auto requests = mController.TakeSetRequests();
    for (const auto& request : requests)
        mParameters->UpdateParameterNormalizedValue(request.id.c_str(), request.value, AAX_eUpdateSource_Parameter);
    return requests.size();
}

std::vector<ParameterInfo> EffectInstance::ListParameters()
{
    std::vector<ParameterInfo> parameters;
    int32_t count = 0;
    // If the count call fails, count stays zero and the list comes back empty.
    mParameters->GetNumberOfParameters(&count);
    for (int32_t index = 0; index < count; ++index) {
        AAX_CString id;
        AAX_CString name;
        AAX_CString text;
        ParameterInfo info;
        // An index whose ID cannot be read is skipped; for the rest, a failing getter leaves that
        // field at its default.
        if (mParameters->GetParameterIDFromIndex(index, &id) != AAX_SUCCESS)
            continue;
        info.id = id.StdString();
        mParameters->GetParameterName(id.Get(), &name);
        info.name = name.StdString();
        mParameters->GetParameterNormalizedValue(id.Get(), &info.value);
        mParameters->GetParameterDefaultNormalizedValue(id.Get(), &info.defaultValue);
        mParameters->GetParameterNumberOfSteps(id.Get(), &info.steps);
        mParameters->GetParameterValueString(id.Get(), &text);
        info.valueText = text.StdString();
        parameters.push_back(std::move(info));
    }
    return parameters;
}

std::optional<double> EffectInstance::ParameterValue(const std::string& id)
{
    double value = 0.0;
    if (mParameters->GetParameterNormalizedValue(id.c_str(), &value) != AAX_SUCCESS)
        return std::nullopt;
    return value;
}

bool EffectInstance::Render(std::span<EffectInstance* const> instances, int32_t frames)
{
    // A fixed limit, so the context pointers fit in a stack array and rendering allocates nothing.
    constexpr size_t kMaxInstances = 64;
    if (instances.empty() || instances.size() > kMaxInstances || frames < 0)
        return false;
    // The render procedure takes a range of context pointers, so every instance in the batch must
    // share this one procedure.
    const AAX_CProcessProc process = instances.front()->mComponent.processProc;
    std::array<void*, kMaxInstances> contexts{};
    for (size_t i = 0; i < instances.size(); ++i) {
        EffectInstance& instance = *instances[i];
        // Checked one instance at a time; for example, 2048 frames against a maximum block of 1024
        // returns false, even if earlier instances already received their packets.
        if (instance.mComponent.processProc != process || frames > instance.mContext->MaxBlockSize())
            return false;
        RenderContext& context = *instance.mContext;
        // Packets posted since the last block are written into this instance's context before the
        // procedure runs; if the main thread holds the packet lock, they wait for the next block.
        instance.mController.DeliverPackets([&context](const EffectController::Packet& packet) {
            context.WritePacket(packet.field, packet.data.data(), packet.size);
        });
        context.SetBlockLength(frames);
        contexts[i] = context.Context();
    }
    // The procedure gets the start and end of the filled part of the array; with 3 instances that
    // is contexts[0] up to contexts[3].
    process(contexts.data(), contexts.data() + instances.size());
    return true;
}

} // namespace Vantrel::AAXHost

// The library's seven entry points: registration of the plug-in's description and the factories of its
// effects.
#include "AAX_PlugInLibrary.h"

#include "EffectObjects.h"
#include "Guard.h"
#include "LiveObjects.h"
#include "RecordingDescriptors.h"

#include <map>
#include <memory>
#include <string>
#include <type_traits>

namespace {

// Hands the host the two factories of one effect. It keeps a reference to the effect description
// owned by gRegistration.collection, and ACFShutdown drops both together.
class ClassFactory final : public AAX_IACFClassFactory {
public:
    explicit ClassFactory(const AAX_CEffectDescription& effect) : mEffect(effect) {}

    AAX_Result CreateEffectParameters(AAX_IACFEffectParameters** object) override
    {
        return Create(object, mEffect.createEffectParameters, "effect parameters factory");
    }

    AAX_Result CreateEffectGUI(AAX_IACFEffectGUI** object) override
    {
        return Create(object, mEffect.createEffectGUI, "effect GUI factory");
    }

private:
    // Clears *object first, so every failure leaves null. A missing factory gives
    // AAX_ERROR_UNIMPLEMENTED. The plug-in's factory runs guarded, and its result is held in a
    // unique_ptr, so it is deleted if wrapping throws. if constexpr picks the wrapper:
    // EffectParametersObject for the parameters interface, EffectGUIObject otherwise.
    template <class Object, class Factory>
    static AAX_Result Create(Object** object, Factory factory, const char* operation)
    {
        if (object == nullptr)
            return AAX_ERROR_NULL_OBJECT;
        *object = nullptr;
        if (factory == nullptr)
            return AAX_ERROR_UNIMPLEMENTED;
        return AAX_Guarded(operation, [&] {
            auto made = std::unique_ptr<std::remove_pointer_t<decltype(factory())>>(factory());
            if (made == nullptr)
                return AAX_ERROR_NULL_OBJECT;
            if constexpr (std::is_same_v<Object, AAX_IACFEffectParameters>)
                *object = new EffectParametersObject(std::move(made));
            else
                *object = new EffectGUIObject(std::move(made));
            return AAX_SUCCESS;
        });
    }

    const AAX_CEffectDescription& mEffect;
};

// What the host has registered; used on the host's main thread only.
struct Registration {
    // Set by ACFStartup; ACFRegisterPlugin refuses to run until it is.
    bool started = false;
    // Built on the first ACFRegisterPlugin and kept, so later calls return the same description
    // and the same stored result.
    std::unique_ptr<RecordingCollection> collection;
    // One factory per effect ID, made on the first request and handed out again after that.
    std::map<std::string, std::unique_ptr<ClassFactory>, std::less<>> factories;
};

Registration gRegistration;

// Linear search of the registered effects by ID; it gives null before registration or when no
// effect matches.
const AAX_CEffectDescription* FindEffect(std::string_view effectID)
{
    if (gRegistration.collection == nullptr)
        return nullptr;
    for (const AAX_CEffectDescription* effect : gRegistration.collection->Description().effects)
        if (effect->effectID == effectID)
            return effect;
    return nullptr;
}

} // namespace

AAX_EXPORT AAX_Result ACFStartup(void*)
{
    gRegistration.started = true;
    return AAX_SUCCESS;
}

AAX_EXPORT AAX_Result ACFShutdown(void*)
{
    // Refused while any effect object exists. Otherwise, assigning a fresh Registration drops the
    // collection, all factories and the started flag, so ACFStartup must run again.
    if (AAX_LiveObjects::Count() != 0)
        return AAX_ERROR_INSTANCES_ALIVE;
    gRegistration = Registration{};
    return AAX_SUCCESS;
}

AAX_EXPORT AAX_Result ACFGetSDKVersion(uint64_t* version)
{
    if (version == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    *version = kAAX_SDKVersion;
    return AAX_SUCCESS;
}

AAX_EXPORT AAX_Result ACFRegisterPlugin(void*, const AAX_CCollectionDescription** description)
{
    if (description == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    *description = nullptr;
    if (!gRegistration.started)
        return AAX_ERROR_NOT_INITIALIZED;
    // GetEffectDescriptions runs at most once until ACFShutdown; its result is stored, or
    // AAX_ERROR_UNKNOWN_EXCEPTION if it throws.
    if (gRegistration.collection == nullptr) {
        gRegistration.collection = std::make_unique<RecordingCollection>();
        RecordingCollection& collection = *gRegistration.collection;
        collection.Description().result =
            AAX_Guarded("GetEffectDescriptions", [&] { return GetEffectDescriptions(&collection); });
    }
    *description = &gRegistration.collection->Description();
    // *description is set even when the stored result is an error.
    return (*description)->result;
}

AAX_EXPORT AAX_Result ACFRegisterComponent(void*, uint32_t effectIndex, const AAX_CEffectDescription** effect)
{
    if (effect == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    *effect = nullptr;
    if (gRegistration.collection == nullptr)
        return AAX_ERROR_NOT_INITIALIZED;
    const auto& effects = gRegistration.collection->Description().effects;
    // effectIndex counts effects in the order AddEffect accepted them.
    if (effectIndex >= effects.size())
        return AAX_ERROR_INVALID_ARGUMENT;
    *effect = effects[effectIndex];
    return AAX_SUCCESS;
}

AAX_EXPORT AAX_Result ACFGetClassFactory(void*, const char* effectID, AAX_IACFClassFactory** factory)
{
    if (effectID == nullptr || factory == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    *factory = nullptr;
    const AAX_CEffectDescription* effect = FindEffect(effectID);
    if (effect == nullptr)
        return gRegistration.collection == nullptr ? AAX_ERROR_NOT_INITIALIZED : AAX_ERROR_INVALID_ARGUMENT;
    // Keyed by the description's own effectID, so each effect gets a single factory however often
    // it is requested.
    auto& made = gRegistration.factories[effect->effectID];
    if (made == nullptr)
        made = std::make_unique<ClassFactory>(*effect);
    *factory = made.get();
    return AAX_SUCCESS;
}

AAX_EXPORT AAX_Result ACFCanUnloadNow(void*)
{
    return AAX_LiveObjects::Count() == 0 ? AAX_SUCCESS : AAX_ERROR_INSTANCES_ALIVE;
}

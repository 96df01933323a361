/*
 * Describes the instrument to the AAX host. GetEffectDescriptions, the entry point, loads a log
 * configuration when one is found and asks the collection for one effect descriptor. It hands that
 * descriptor to HostBridge_GetPlugInDescription, which names the effect, files it as a software
 * generator, has HostBridge_DescribeAlgorithmComponent fill one component, and registers the
 * factories for the parameters object and the GUI. The component gets audio in and out, MIDI
 * input, output and transport nodes, a bypass port, private data, stereo aux output stems and the
 * native render callback. Each step answers an AAX error code, and the entry point's work runs
 * inside HostBridge::Guarded so no exception leaves it.
 */
#include "AAX_ICollection.h"
#include "AAX_IComponentDescriptor.h"
#include "AAX_IEffectDescriptor.h"
#include "AAX_IPropertyMap.h"
#include "CLog.h"
#include "CWrapperGUI.h"
#include "HostBridge_AlgContext.h"
#include "HostBridge_Defines.h"
#include "HostBridge_Describe.h"
#include "HostBridge_Guard.h"
#include "HostBridge_Parameters.h"
#include "HostBridge_RenderCallback.h"
#include "Resources.h"

#include <cstdio>
#include <string>

namespace {

// The channel mask passed to each of the three MIDI nodes below.
constexpr uint32_t kAllMidiChannels = 0xffff;

} // namespace

AAX_Result HostBridge_DescribeAlgorithmComponent(AAX_IComponentDescriptor* component)
{
    std::printf(" HostBridge_DescribeAlgorithmComponent %s \n", BuildInfo::PRODUCT_NAME);
    // Checked before any Add call: a null component answers AAX_ERROR_NULL_OBJECT and nothing is
    // described.
    if (component == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    component->AddAudioIn(eAlgFieldID_AudioIn);
    component->AddAudioOut(eAlgFieldID_AudioOut);
    component->AddAudioBufferLength(eAlgFieldID_BufferLength);
    component->AddMIDINode(eAlgFieldID_MidiIn, AAX_eMIDINodeType_LocalInput, BuildInfo::PRODUCT_NAME, kAllMidiChannels);
    component->AddMIDINode(eAlgFieldID_MidiOut, AAX_eMIDINodeType_LocalOutput, BuildInfo::PRODUCT_NAME,
                           kAllMidiChannels);
    component->AddMIDINode(eAlgFieldID_Transport, AAX_eMIDINodeType_Transport, BuildInfo::PRODUCT_NAME,
                           kAllMidiChannels);
    component->AddSampleRate(eAlgFieldID_SampleRate);
    // The bypass port carries one int32_t; EffectInit's RegisterPacket binds the Master Bypass
    // parameter to this same field id, so the two must stay in step.
    component->AddDataInPort(eAlgFieldID_Bypass, sizeof(int32_t), AAX_eDataInPortType_Unbuffered);
    // The area is sized for HostBridge_PrivateData; ResetFieldData refuses anything smaller and
    // writes the parameters object's pointer into it.
    component->AddPrivateData(eAlgFieldID_PrivateData, sizeof(HostBridge_PrivateData),
                              AAX_ePrivateDataOptions_DefaultOptions);
    CLog::Info("description", "Private data added");
    // One stereo aux output stem per index below kHostBridge_AuxStemCount, named OutputStem_0,
    // OutputStem_1 and so on; snprintf cuts a longer name to the 32-byte buffer.
    for (int32_t stem = 0; stem < kHostBridge_AuxStemCount; ++stem) {
        char name[32];
        std::snprintf(name, sizeof name, "OutputStem_%d", stem);
        component->AddAuxOutputStem(0, AAX_eStemFormat_Stereo, name);
    }

    AAX_IPropertyMap* properties = component->NewPropertyMap();
    if (properties == nullptr) {
        // Without properties there is no render callback: the effect could never sound.
        CLog::Error("description", "No property map: the instrument has no render callback");
        return AAX_ERROR_NULL_OBJECT;
    }
    properties->AddProperty(AAX_eProperty_ManufacturerID, static_cast<int32_t>(BuildInfo::cWrapper_ManufacturerID));
    properties->AddProperty(AAX_eProperty_ProductID, static_cast<int32_t>(BuildInfo::cWrapper_ProductID));
    properties->AddProperty(AAX_eProperty_HostOption60, 1);
    properties->AddProperty(AAX_eProperty_HostOption151, 0);
    properties->AddProperty(AAX_eProperty_InputStemFormat, AAX_eStemFormat_Stereo);
    properties->AddProperty(AAX_eProperty_OutputStemFormat, AAX_eStemFormat_Stereo);
    properties->AddProperty(AAX_eProperty_PlugInID_Native, static_cast<int32_t>(BuildInfo::cWrapper_ProductID));
    properties->AddProperty(AAX_eProperty_HostOption58, 0x7fffffff);
    // The property map goes with the render callback's registration; a failing result is logged
    // and returned, which makes HostBridge_GetPlugInDescription give up on the effect.
    const AAX_Result result = component->AddProcessProc_Native(HostBridge_RenderCallback, properties, nullptr,
                                                               nullptr, nullptr);
    if (result != AAX_SUCCESS)
        CLog::Error("description", "AddProcessProc_Native failed: ", result);
    return result;
}

AAX_Result HostBridge_GetPlugInDescription(AAX_IEffectDescriptor* descriptor)
{
    std::printf(" HostBridge_GetPlugInDescription %s \n", BuildInfo::PRODUCT_NAME);
    if (descriptor == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    AAX_IComponentDescriptor* component = descriptor->NewComponentDescriptor();
    if (component == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    descriptor->AddName(BuildInfo::PRODUCT_NAME);
    descriptor->AddCategory(AAX_ePlugInCategory_SWGenerators);
    // An algorithm without its render callback is no instrument: the effect is not described at all.
    if (const AAX_Result result = HostBridge_DescribeAlgorithmComponent(component); result != AAX_SUCCESS)
        return result;
    // Reached only after the component was fully described, because a failed description returns
    // above.
    descriptor->AddComponent(component);
    // Factories the host calls per instance; HostBridge_Parameters::Create logs an exception and
    // returns null instead of throwing.
    descriptor->AddProcPtr(reinterpret_cast<void*>(&HostBridge_Parameters::Create),
                           kAAX_ProcPtrID_Create_EffectParameters);
    descriptor->AddProcPtr(reinterpret_cast<void*>(&CWrapperGUI::Create), kAAX_ProcPtrID_Create_EffectGUI);
    return AAX_SUCCESS;
}

AAX_Result GetEffectDescriptions(AAX_ICollection* collection)
{
    std::printf(" Entry point on our plugin %s \n", BuildInfo::PRODUCT_NAME);
    std::fflush(stdout);
    if (collection == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    return HostBridge::Guarded("description", "GetEffectDescriptions", [collection]() -> AAX_Result {
        std::string config;
        // log.conf is applied only when Resources finds it; otherwise logging keeps the settings
        // it started with.
        if (Vantrel::Resources::GetInstance()->FindFile("log.conf", config)) {
            CLog::GetInstance()->LoadConfig(config);
            CLog::Info("description", "GetEffectDescriptions");
        }
        // Stays AAX_ERROR_NULL_OBJECT when the collection gives no descriptor.
        AAX_Result result = AAX_ERROR_NULL_OBJECT;
        if (AAX_IEffectDescriptor* descriptor = collection->NewDescriptor(); descriptor != nullptr) {
            result = HostBridge_GetPlugInDescription(descriptor);
            if (result == AAX_SUCCESS)
                result = collection->AddEffect(BuildInfo::AAX_EFFECT_ID, descriptor);
        }
        // Manufacturer, package name and version are set whatever result holds, so a failed effect
        // description still names the package.
        collection->SetManufacturerName(BuildInfo::MANUFACTURER_NAME);
        collection->AddPackageName(BuildInfo::PRODUCT_NAME);
        collection->SetPackageVersion(1);
        std::fflush(stdout);
        return result;
    });
}

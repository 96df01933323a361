/*
 * Records the plug-in's description as it is built. The collection, effect, component and
 * property-map descriptors all append to one list of call lines, each in the form
 * "object.Operation(arguments) = result", and keep what the calls describe in their description
 * structures. Children are created only through NewChild. Calls that name a descriptor accept only
 * those this library made, found by pointer in the owner's list. Arguments are formatted before
 * validation, so rejected calls are recorded along with their error.
 */
#include "RecordingDescriptors.h"

#include "CallText.h"

#include <algorithm>

using AAX_CallText::Call;
using AAX_CallText::Hex;
using AAX_CallText::Proc;
using AAX_CallText::Quoted;

namespace {

// A field description with only its kind set; the callers fill in the rest.
AAX_CFieldDescription FieldOf(AAX_EFieldKind kind)
{
    AAX_CFieldDescription field;
    field.kind = kind;
    return field;
}

// DataInPort packets may be 1 to 65536 bytes.
constexpr uint32_t kMaxPacketSize = 64 * 1024;
// Private data may be 1 to 1048576 bytes.
constexpr int32_t kMaxPrivateDataSize = 1024 * 1024;

// For example, "Collection.SetPackageVersion(3)" with result r becomes
// "Collection.SetPackageVersion(3) = r", with r written in decimal.
std::string Answer(const std::string& call, AAX_Result result)
{
    return call + " = " + std::to_string(result);
}

// A new descriptor named kind[n], owned by `children`; null once kAAX_MaxDescriptors exist.
template <class Child>
Child* NewChild(std::vector<std::unique_ptr<Child>>& children, std::vector<std::string>& calls,
                const std::string& call, const std::string& kind)
{
    // Past the cap the call is still recorded, as "= null", and the caller gets null.
    if (children.size() >= kAAX_MaxDescriptors) {
        calls.push_back(call + " = null");
        return nullptr;
    }
    // Names count from 0 within each owner: the first effect is "Effect[0]", and its second
    // component is "Effect[0].Component[1]".
    const std::string name = kind + "[" + std::to_string(children.size()) + "]";
    // The child shares the owner's call list, so every level records into one sequence.
    children.push_back(std::make_unique<Child>(calls, name));
    calls.push_back(call + " = " + name);
    return children.back().get();
}

// Identity is by address only: a descriptor made elsewhere, or by another owner, gives null.
template <class Owned, class Interface>
Owned* FindOwned(const std::vector<std::unique_ptr<Owned>>& owned, Interface* object)
{
    for (const auto& candidate : owned)
        if (candidate.get() == object)
            return candidate.get();
    return nullptr;
}

} // namespace

// Property map

RecordingPropertyMap::RecordingPropertyMap(std::vector<std::string>& calls, std::string name)
    : mCalls(calls), mName(std::move(name))
{
}

AAX_Result RecordingPropertyMap::AddProperty(AAX_EProperty id, int32_t value)
{
    // Properties are kept in the order added; a repeated id is stored again, not replaced.
    mProperties.emplace_back(id, value);
    mCalls.push_back(Answer(Call(mName, "AddProperty", int32_t(id), value), AAX_SUCCESS));
    return AAX_SUCCESS;
}

// Component

RecordingComponentDescriptor::RecordingComponentDescriptor(std::vector<std::string>& calls, std::string name)
    : mCalls(calls), mName(std::move(name))
{
}

// Records the call with its result and passes the result back, so each method can return
// Record(...) directly.
AAX_Result RecordingComponentDescriptor::Record(const std::string& call, AAX_Result result)
{
    mCalls.push_back(Answer(call, result));
    return result;
}

AAX_Result RecordingComponentDescriptor::AddField(AAX_CFieldIndex field, const AAX_CFieldDescription& description)
{
    // Valid indices are 0 to kAAX_MaxContextFields - 1, and each can be used once by the kinds
    // stored through this method.
    if (field < 0 || field >= kAAX_MaxContextFields || mDescription.fields.contains(field))
        return AAX_ERROR_INVALID_FIELD_INDEX;
    mDescription.fields.emplace(field, description);
    return AAX_SUCCESS;
}

AAX_Result RecordingComponentDescriptor::AddAudioIn(AAX_CFieldIndex field)
{
    // Audio and rate fields carry only their kind; the result is whatever AddField decides.
    return Record(Call(mName, "AddAudioIn", field), AddField(field, FieldOf(AAX_EFieldKind::AudioIn)));
}

AAX_Result RecordingComponentDescriptor::AddAudioOut(AAX_CFieldIndex field)
{
    return Record(Call(mName, "AddAudioOut", field), AddField(field, FieldOf(AAX_EFieldKind::AudioOut)));
}

AAX_Result RecordingComponentDescriptor::AddAudioBufferLength(AAX_CFieldIndex field)
{
    return Record(Call(mName, "AddAudioBufferLength", field),
                  AddField(field, FieldOf(AAX_EFieldKind::AudioBufferLength)));
}

AAX_Result RecordingComponentDescriptor::AddSampleRate(AAX_CFieldIndex field)
{
    return Record(Call(mName, "AddSampleRate", field), AddField(field, FieldOf(AAX_EFieldKind::SampleRate)));
}

AAX_Result RecordingComponentDescriptor::AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType nodeType,
                                                     const char* name, uint32_t channelMask)
{
    // Built before the null check, so a null name is recorded as null in the text.
    const std::string call = Call(mName, "AddMIDINode", field, int32_t(nodeType), Quoted{name}, Hex{channelMask});
    if (name == nullptr)
        return Record(call, AAX_ERROR_NULL_OBJECT);
    AAX_CFieldDescription node = FieldOf(AAX_EFieldKind::MIDINode);
    node.nodeType = nodeType;
    node.name = name;
    node.channelMask = channelMask;
    return Record(call, AddField(field, node));
}

AAX_Result RecordingComponentDescriptor::AddDataInPort(AAX_CFieldIndex field, uint32_t packetSize,
                                                       AAX_EDataInPortType portType)
{
    const std::string call = Call(mName, "AddDataInPort", field, packetSize, int32_t(portType));
    // A size of 0 or above kMaxPacketSize is refused before the field index is checked.
    if (packetSize == 0 || packetSize > kMaxPacketSize)
        return Record(call, AAX_ERROR_INVALID_ARGUMENT);
    AAX_CFieldDescription port = FieldOf(AAX_EFieldKind::DataInPort);
    port.size = packetSize;
    port.portType = portType;
    return Record(call, AddField(field, port));
}

AAX_Result RecordingComponentDescriptor::AddPrivateData(AAX_CFieldIndex field, int32_t dataSize, uint32_t options)
{
    const std::string call = Call(mName, "AddPrivateData", field, dataSize, options);
    // Same order as for ports: the size is checked first, then the field index.
    if (dataSize <= 0 || dataSize > kMaxPrivateDataSize)
        return Record(call, AAX_ERROR_INVALID_ARGUMENT);
    AAX_CFieldDescription data = FieldOf(AAX_EFieldKind::PrivateData);
    data.size = static_cast<uint32_t>(dataSize);
    data.options = options;
    return Record(call, AddField(field, data));
}

AAX_Result RecordingComponentDescriptor::AddAuxOutputStem(AAX_CFieldIndex field, int32_t stemFormat, const char* name)
{
    // stemFormat is shown as its bits in hex.
    const std::string call = Call(mName, "AddAuxOutputStem", field, Hex{uint32_t(stemFormat)}, Quoted{name});
    if (name == nullptr)
        return Record(call, AAX_ERROR_NULL_OBJECT);
    if (AAX_STEM_FORMAT_CHANNEL_COUNT(stemFormat) == 0)
        return Record(call, AAX_ERROR_INVALID_ARGUMENT);
    // Aux stems are not fields: their index is neither range-checked nor checked for reuse.
    mDescription.auxOutputStems.push_back({field, stemFormat, name});
    return Record(call, AAX_SUCCESS);
}

AAX_IPropertyMap* RecordingComponentDescriptor::NewPropertyMap()
{
    // Maps are named under the component, for example "Effect[0].Component[0].PropertyMap[0]".
    return NewChild(mPropertyMaps, mCalls, Call(mName, "NewPropertyMap"), mName + ".PropertyMap");
}

AAX_Result RecordingComponentDescriptor::AddProcessProc_Native(AAX_CProcessProc processProc,
                                                               AAX_IPropertyMap* properties,
                                                               AAX_CInstanceInitProc instanceInitProc,
                                                               AAX_CBackgroundProc backgroundProc,
                                                               AAX_CSelector* outProcID)
{
    // Only a map of this component counts; a map from another component is reported as "foreign"
    // and refused.
    const RecordingPropertyMap* map = FindOwned(mPropertyMaps, properties);
    const std::string call =
        Call(mName, "AddProcessProc_Native", Proc{reinterpret_cast<const void*>(processProc)},
             map != nullptr ? map->Name() : properties != nullptr ? "foreign" : "null",
             Proc{reinterpret_cast<const void*>(instanceInitProc)}, Proc{reinterpret_cast<const void*>(backgroundProc)},
             Proc{outProcID});
    // A null process proc is refused first; instanceInitProc and backgroundProc may be null.
    if (processProc == nullptr)
        return Record(call, AAX_ERROR_NULL_OBJECT);
    // A component takes one native process proc; a second one is refused, as is a map this
    // component did not make.
    if ((properties != nullptr && map == nullptr) || mDescription.processProc != nullptr)
        return Record(call, AAX_ERROR_INVALID_ARGUMENT);
    mDescription.processProc = processProc;
    mDescription.instanceInitProc = instanceInitProc;
    mDescription.backgroundProc = backgroundProc;
    // With no map, the description's properties are left as they were.
    if (map != nullptr)
        mDescription.properties = map->Properties();
    // The selector is 0 and is written only on success.
    if (outProcID != nullptr)
        *outProcID = 0;
    return Record(call, AAX_SUCCESS);
}

// Effect

RecordingEffectDescriptor::RecordingEffectDescriptor(std::vector<std::string>& calls, std::string name)
    : mCalls(calls), mName(std::move(name))
{
}

AAX_Result RecordingEffectDescriptor::Record(const std::string& call, AAX_Result result)
{
    mCalls.push_back(Answer(call, result));
    return result;
}

AAX_IComponentDescriptor* RecordingEffectDescriptor::NewComponentDescriptor()
{
    return NewChild(mComponents, mCalls, Call(mName, "NewComponentDescriptor"), mName + ".Component");
}

AAX_Result RecordingEffectDescriptor::AddComponent(AAX_IComponentDescriptor* component)
{
    // Like maps, components must be this effect's own.
    const RecordingComponentDescriptor* own = FindOwned(mComponents, component);
    const std::string call =
        Call(mName, "AddComponent", own != nullptr ? own->Name() : component != nullptr ? "foreign" : "null");
    if (own == nullptr)
        return Record(call, component == nullptr ? AAX_ERROR_NULL_OBJECT : AAX_ERROR_INVALID_ARGUMENT);
    // A component is added at most once; the description holds pointers to the descriptions of
    // components owned here.
    if (std::find(mDescription.components.begin(), mDescription.components.end(), &own->Description()) !=
        mDescription.components.end())
        return Record(call, AAX_ERROR_INVALID_ARGUMENT);
    mDescription.components.push_back(&own->Description());
    return Record(call, AAX_SUCCESS);
}

AAX_Result RecordingEffectDescriptor::AddName(const char* name)
{
    const std::string call = Call(mName, "AddName", Quoted{name});
    if (name == nullptr)
        return Record(call, AAX_ERROR_NULL_OBJECT);
    // Each name is appended, and the list keeps the order given.
    mDescription.names.emplace_back(name);
    return Record(call, AAX_SUCCESS);
}

AAX_Result RecordingEffectDescriptor::AddCategory(uint32_t categoryBits)
{
    // Categories accumulate: 0x1 then 0x4 leave 0x5.
    mDescription.categories |= categoryBits;
    return Record(Call(mName, "AddCategory", Hex{categoryBits}), AAX_SUCCESS);
}

AAX_Result RecordingEffectDescriptor::AddProcPtr(void* procPtr, AAX_CProcPtrID procID)
{
    const std::string call = Call(mName, "AddProcPtr", Proc{procPtr}, procID);
    if (procPtr == nullptr)
        return Record(call, AAX_ERROR_NULL_OBJECT);
    // Only the two factory IDs are kept, and a second call with the same ID replaces the first.
    switch (procID) {
    case kAAX_ProcPtrID_Create_EffectParameters:
        mDescription.createEffectParameters = reinterpret_cast<AAX_CCreateEffectParametersProc>(procPtr);
        return Record(call, AAX_SUCCESS);
    case kAAX_ProcPtrID_Create_EffectGUI:
        mDescription.createEffectGUI = reinterpret_cast<AAX_CCreateEffectGUIProc>(procPtr);
        return Record(call, AAX_SUCCESS);
    default:
        return Record(call, AAX_ERROR_INVALID_ARGUMENT);
    }
}

// Collection

AAX_Result RecordingCollection::Record(const std::string& call, AAX_Result result)
{
    mDescription.calls.push_back(Answer(call, result));
    return result;
}

AAX_IEffectDescriptor* RecordingCollection::NewDescriptor()
{
    // Effects are named "Effect[n]" and record into the collection's own call list.
    return NewChild(mEffects, mDescription.calls, Call("Collection", "NewDescriptor"), "Effect");
}

AAX_Result RecordingCollection::AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor)
{
    RecordingEffectDescriptor* own = FindOwned(mEffects, descriptor);
    const std::string call = Call("Collection", "AddEffect", Quoted{effectID},
                                  own != nullptr ? own->Name() : descriptor != nullptr ? "foreign" : "null");
    // Null is checked before ownership, so a null descriptor gives AAX_ERROR_NULL_OBJECT and a
    // foreign one gives AAX_ERROR_INVALID_ARGUMENT.
    if (effectID == nullptr || descriptor == nullptr)
        return Record(call, AAX_ERROR_NULL_OBJECT);
    // A set effectID marks a descriptor that was already added, so each descriptor joins at most
    // once.
    if (own == nullptr || !own->Description().effectID.empty())
        return Record(call, AAX_ERROR_INVALID_ARGUMENT);
    // IDs are compared as strings across all added effects; a repeat gives
    // AAX_ERROR_DUPLICATE_EFFECT_ID.
    for (const AAX_CEffectDescription* effect : mDescription.effects)
        if (effect->effectID == effectID)
            return Record(call, AAX_ERROR_DUPLICATE_EFFECT_ID);
    // The ID is stored in the descriptor, and FindEffect later matches against it.
    own->Description().effectID = effectID;
    mDescription.effects.push_back(&own->Description());
    return Record(call, AAX_SUCCESS);
}

AAX_Result RecordingCollection::SetManufacturerName(const char* name)
{
    const std::string call = Call("Collection", "SetManufacturerName", Quoted{name});
    if (name == nullptr)
        return Record(call, AAX_ERROR_NULL_OBJECT);
    // A later call replaces the name.
    mDescription.manufacturerName = name;
    return Record(call, AAX_SUCCESS);
}

AAX_Result RecordingCollection::AddPackageName(const char* name)
{
    const std::string call = Call("Collection", "AddPackageName", Quoted{name});
    if (name == nullptr)
        return Record(call, AAX_ERROR_NULL_OBJECT);
    mDescription.packageNames.emplace_back(name);
    return Record(call, AAX_SUCCESS);
}

AAX_Result RecordingCollection::SetPackageVersion(uint32_t version)
{
    // Stored without any check; each call replaces the previous version.
    mDescription.packageVersion = version;
    return Record(Call("Collection", "SetPackageVersion", version), AAX_SUCCESS);
}

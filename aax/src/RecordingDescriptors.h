/*
 * Implements the AAX description interfaces as four nested recorders. The collection gives out
 * effect descriptors, an effect descriptor gives out component descriptors, and a component
 * descriptor gives out property maps. Each level keeps a vector of unique_ptr to the next level's
 * recording type. Accessors expose the accumulated AAX description and the name, so the host can
 * inspect what a plug-in registered once its calls are done. The call list is shared by reference,
 * so it must outlive every recorder that writes to it.
 */
#pragma once

#include "AAX_CDescription.h"
#include "AAX_ICollection.h"
#include "AAX_IComponentDescriptor.h"
#include "AAX_IEffectDescriptor.h"
#include "AAX_IPropertyMap.h"

#include <memory>
#include <string>
#include <vector>

// The description interfaces that a plug-in fills at registration. Each keeps what it was told and writes
// every call, with its arguments and its answer, to the collection's call list.

class RecordingPropertyMap : public AAX_IPropertyMap {
public:
    // The call list is bound as a reference and the name is const, so both stay fixed for the
    // object's lifetime.
    RecordingPropertyMap(std::vector<std::string>& calls, std::string name);

    AAX_Result AddProperty(AAX_EProperty id, int32_t value) override;

    const std::vector<std::pair<AAX_EProperty, int32_t>>& Properties() const { return mProperties; }
    const std::string& Name() const { return mName; }

private:
    // Because this is a reference member, the object cannot be copy-assigned, and the vector it
    // names must outlive it.
    std::vector<std::string>& mCalls;
    const std::string mName;
    std::vector<std::pair<AAX_EProperty, int32_t>> mProperties;
};

class RecordingComponentDescriptor : public AAX_IComponentDescriptor {
public:
    RecordingComponentDescriptor(std::vector<std::string>& calls, std::string name);

    AAX_Result AddAudioIn(AAX_CFieldIndex field) override;
    AAX_Result AddAudioOut(AAX_CFieldIndex field) override;
    AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) override;
    AAX_Result AddSampleRate(AAX_CFieldIndex field) override;
    AAX_Result AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType nodeType, const char* name,
                           uint32_t channelMask) override;
    AAX_Result AddDataInPort(AAX_CFieldIndex field, uint32_t packetSize, AAX_EDataInPortType portType) override;
    AAX_Result AddPrivateData(AAX_CFieldIndex field, int32_t dataSize, uint32_t options) override;
    AAX_Result AddAuxOutputStem(AAX_CFieldIndex field, int32_t stemFormat, const char* name) override;
    AAX_IPropertyMap* NewPropertyMap() override;
    AAX_Result AddProcessProc_Native(AAX_CProcessProc processProc, AAX_IPropertyMap* properties,
                                     AAX_CInstanceInitProc instanceInitProc, AAX_CBackgroundProc backgroundProc,
                                     AAX_CSelector* outProcID) override;

    const AAX_CComponentDescription& Description() const { return mDescription; }
    const std::string& Name() const { return mName; }

private:
    AAX_Result AddField(AAX_CFieldIndex field, const AAX_CFieldDescription& description);
    AAX_Result Record(const std::string& call, AAX_Result result);

    std::vector<std::string>& mCalls;
    const std::string mName;
    AAX_CComponentDescription mDescription;
    // Each map sits behind a unique_ptr, so it keeps a stable address while the vector grows. This
    // matters because NewPropertyMap hands out raw AAX_IPropertyMap pointers.
    std::vector<std::unique_ptr<RecordingPropertyMap>> mPropertyMaps;
};

class RecordingEffectDescriptor : public AAX_IEffectDescriptor {
public:
    RecordingEffectDescriptor(std::vector<std::string>& calls, std::string name);

    AAX_IComponentDescriptor* NewComponentDescriptor() override;
    AAX_Result AddComponent(AAX_IComponentDescriptor* component) override;
    AAX_Result AddName(const char* name) override;
    AAX_Result AddCategory(uint32_t categoryBits) override;
    AAX_Result AddProcPtr(void* procPtr, AAX_CProcPtrID procID) override;

    // Unlike the component's accessor, this one returns a mutable reference, so a caller can
    // change the recorded effect description in place.
    AAX_CEffectDescription& Description() { return mDescription; }
    const std::string& Name() const { return mName; }

private:
    AAX_Result Record(const std::string& call, AAX_Result result);

    std::vector<std::string>& mCalls;
    const std::string mName;
    AAX_CEffectDescription mDescription;
    // The unique_ptr elements keep each component descriptor at a fixed address when the vector
    // reallocates. NewComponentDescriptor returns raw pointers, and AddComponent takes them back.
    std::vector<std::unique_ptr<RecordingComponentDescriptor>> mComponents;
};

class RecordingCollection : public AAX_ICollection {
public:
    RecordingCollection() = default;

    AAX_IEffectDescriptor* NewDescriptor() override;
    AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) override;
    AAX_Result SetManufacturerName(const char* name) override;
    AAX_Result AddPackageName(const char* name) override;
    AAX_Result SetPackageVersion(uint32_t version) override;

    AAX_CCollectionDescription& Description() { return mDescription; }

private:
    AAX_Result Record(const std::string& call, AAX_Result result);

    AAX_CCollectionDescription mDescription;
    // Held by unique_ptr for the same reason as the lower levels: NewDescriptor returns raw
    // pointers that AddEffect later receives.
    std::vector<std::unique_ptr<RecordingEffectDescriptor>> mEffects;
};

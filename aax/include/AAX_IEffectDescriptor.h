#pragma once

#include "AAX.h"

class AAX_IComponentDescriptor;

// One effect: its names, category, algorithms and factories.
class AAX_IEffectDescriptor {
public:
    virtual ~AAX_IEffectDescriptor() = default;

    // Null when no more descriptors can be made; the effect descriptor owns it.
    virtual AAX_IComponentDescriptor* NewComponentDescriptor() = 0;
    virtual AAX_Result AddComponent(AAX_IComponentDescriptor* component) = 0;
    virtual AAX_Result AddName(const char* name) = 0;
    virtual AAX_Result AddCategory(uint32_t categoryBits) = 0;
    // procPtr is an AAX_CCreateEffectParametersProc (id 0) or an AAX_CCreateEffectGUIProc (id 1).
    virtual AAX_Result AddProcPtr(void* procPtr, AAX_CProcPtrID procID) = 0;
};

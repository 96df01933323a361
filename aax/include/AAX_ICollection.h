#pragma once

#include "AAX.h"

class AAX_IEffectDescriptor;

// Everything a plug-in library describes to the host: its effects and its package.
class AAX_ICollection {
public:
    virtual ~AAX_ICollection() = default;

    // Null when no more descriptors can be made; the collection owns it.
    virtual AAX_IEffectDescriptor* NewDescriptor() = 0;
    virtual AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) = 0;
    virtual AAX_Result SetManufacturerName(const char* name) = 0;
    virtual AAX_Result AddPackageName(const char* name) = 0;
    virtual AAX_Result SetPackageVersion(uint32_t version) = 0;
};

// The plug-in library's description: defined by the plug-in, called once at registration.
AAX_Result GetEffectDescriptions(AAX_ICollection* collection);

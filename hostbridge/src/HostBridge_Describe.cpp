#include "AAX_ICollection.h"
#include "HostBridge_Defines.h"

// The package alone: the instrument's effect is not described yet.
AAX_Result GetEffectDescriptions(AAX_ICollection* collection)
{
    if (collection == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    collection->SetManufacturerName(BuildInfo::MANUFACTURER_NAME);
    collection->AddPackageName(BuildInfo::PRODUCT_NAME);
    collection->SetPackageVersion(1);
    return AAX_SUCCESS;
}

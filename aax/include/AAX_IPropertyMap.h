/*
 * An interface for adding integer-valued properties, each keyed by a property identifier.
 */
#pragma once

#include "AAX.h"

class AAX_IPropertyMap {
public:
    virtual ~AAX_IPropertyMap() = default;

    virtual AAX_Result AddProperty(AAX_EProperty id, int32_t value) = 0;
};

#pragma once

#include "AAX.h"

class AAX_IComponentDescriptor;
class AAX_IEffectDescriptor;

// The steps of GetEffectDescriptions: the instrument effect, and its one algorithm component.
AAX_Result HostBridge_GetPlugInDescription(AAX_IEffectDescriptor* descriptor);
AAX_Result HostBridge_DescribeAlgorithmComponent(AAX_IComponentDescriptor* component);

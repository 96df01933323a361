#pragma once

#include "AAX.h"
#include "AAX_CString.h"

// One parameter of an effect as its parameter manager keeps it: the value is held normalized (0 to 1).
class AAX_IParameter {
public:
    virtual ~AAX_IParameter() = default;

    virtual AAX_CParamID Identifier() const = 0;
    virtual const AAX_CString& Name() const = 0;
    virtual bool Automatable() const = 0;

    virtual double GetNormalizedValue() const = 0;
    // Clamped into 0 to 1.
    virtual void SetNormalizedValue(double normalizedValue) = 0;
    virtual double GetNormalizedDefaultValue() const = 0;

    virtual void SetNumberOfSteps(uint32_t steps) = 0;
    virtual uint32_t GetNumberOfSteps() const = 0;
    virtual void SetType(AAX_EParameterType type) = 0;
    virtual AAX_EParameterType GetType() const = 0;

    // The current value as its display delegate shows it.
    virtual bool GetValueString(AAX_CString* text) const = 0;
    // The current value as the 4 bytes of a render-context packet: a bool as 0 or 1, a number as its
    // real value converted to int32 for integers and as its bits for float.
    virtual uint32_t GetPacketValue() const = 0;
};

/*
 * Holds a parameter's value normalized between 0 and 1, with its own cloned taper delegate for
 * real values and a cloned display delegate for text. The default is converted to normalized once,
 * at construction, and the current value starts there. Each real value is rebuilt from the
 * normalized one when it is read, for display and for the 4-byte packet.
 */
#pragma once

#include "AAX_IDisplayDelegate.h"
#include "AAX_IParameter.h"
#include "AAX_ITaperDelegate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <type_traits>

// A parameter whose real values are of type T, with its own copies of a taper and a display delegate.
template <class T>
class AAX_CParameter : public AAX_IParameter {
public:
    AAX_CParameter(AAX_CParamID identifier, const AAX_CString& name, T defaultValue,
                   const AAX_ITaperDelegate<T>& taper, const AAX_IDisplayDelegate<T>& display, bool automatable)
        : mIdentifier(identifier != nullptr ? identifier : "")
        , mName(name)
        , mTaper(taper.Clone())
        , mDisplay(display.Clone())
        , mAutomatable(automatable)
        , mDefaultValue(mTaper->RealToNormalized(defaultValue))
        , mValue(mDefaultValue)
    {
    }

    AAX_CParamID Identifier() const override { return mIdentifier.c_str(); }
    const AAX_CString& Name() const override { return mName; }
    bool Automatable() const override { return mAutomatable; }

    double GetNormalizedValue() const override { return mValue; }
    void SetNormalizedValue(double normalizedValue) override
    {
        // A NaN is dropped and the previous value kept, since clamp cannot order it.
        if (!std::isnan(normalizedValue))
            mValue = std::clamp(normalizedValue, 0.0, 1.0);
    }
    double GetNormalizedDefaultValue() const override { return mDefaultValue; }

    void SetNumberOfSteps(uint32_t steps) override { mSteps = steps; }
    uint32_t GetNumberOfSteps() const override { return mSteps; }
    void SetType(AAX_EParameterType type) override { mType = type; }
    AAX_EParameterType GetType() const override { return mType; }

    T GetValue() const { return mTaper->NormalizedToReal(mValue); }

    bool GetValueString(AAX_CString* text) const override { return mDisplay->ValueToString(GetValue(), text); }

    uint32_t GetPacketValue() const override
    {
        const T value = GetValue();
        if constexpr (std::is_same_v<T, float>)
            return std::bit_cast<uint32_t>(value);
        else
            return static_cast<uint32_t>(static_cast<int32_t>(value));
    }

private:
    std::string mIdentifier;
    AAX_CString mName;
    std::unique_ptr<AAX_ITaperDelegate<T>> mTaper;
    std::unique_ptr<AAX_IDisplayDelegate<T>> mDisplay;
    bool mAutomatable;
    double mDefaultValue;
    double mValue;
    uint32_t mSteps = 128;
    AAX_EParameterType mType = AAX_eParameterType_Continuous;
};

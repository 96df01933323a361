/*
 * Maps the normalized range 0 to 1 onto a straight line between two real values and back, rounding
 * and clamping each real value in both directions.
 */
#pragma once

#include "AAX_ITaperDelegate.h"

#include <algorithm>
#include <cstdint>
#include <cmath>

// A straight line from the minimum to the maximum. A RealPrecision above 0 rounds real values to
// 1/RealPrecision; 0 keeps them as they are.
template <class T, int32_t RealPrecision = 1000>
class AAX_CLinearTaperDelegate : public AAX_ITaperDelegate<T> {
public:
    AAX_CLinearTaperDelegate(T minimumValue, T maximumValue) : mMinimum(minimumValue), mMaximum(maximumValue) {}

    AAX_CLinearTaperDelegate* Clone() const override { return new AAX_CLinearTaperDelegate(*this); }
    T GetMinimumValue() const override { return mMinimum; }
    T GetMaximumValue() const override { return mMaximum; }

    T ConstrainRealValue(T value) const override
    {
        if constexpr (RealPrecision > 0)
            value = static_cast<T>(std::round(value * RealPrecision) / RealPrecision);
        // Taking min and max of the bounds lets a range given with the minimum above the maximum
        // still clamp correctly.
        return std::clamp(value, std::min(mMinimum, mMaximum), std::max(mMinimum, mMaximum));
    }

    T NormalizedToReal(double normalizedValue) const override
    {
        const double clamped = std::clamp(normalizedValue, 0.0, 1.0);
        return ConstrainRealValue(static_cast<T>(mMinimum + clamped * (mMaximum - mMinimum)));
    }

    double RealToNormalized(T realValue) const override
    {
        // An empty range would divide by zero, so every value maps to 0.
        if (mMaximum == mMinimum)
            return 0.0;
        // For a range of -12 to 12 and a value of 6, this gives (6 + 12) / 24 = 0.75.
        const double normalized = (double(ConstrainRealValue(realValue)) - mMinimum) / (double(mMaximum) - mMinimum);
        return std::clamp(normalized, 0.0, 1.0);
    }

private:
    T mMinimum;
    T mMaximum;
};

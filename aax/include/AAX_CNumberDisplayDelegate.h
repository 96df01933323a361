/*
 * Formats a number with a fixed count of decimals plus trailing blanks, and parses text back with
 * strtod.
 */
#pragma once

#include "AAX_IDisplayDelegate.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A number with Precision decimals, followed by SpaceAfter blanks.
template <class T, int32_t Precision = 2, int32_t SpaceAfter = 0>
class AAX_CNumberDisplayDelegate : public AAX_IDisplayDelegate<T> {
public:
    AAX_CNumberDisplayDelegate* Clone() const override { return new AAX_CNumberDisplayDelegate(*this); }

    bool ValueToString(T value, AAX_CString* text) const override
    {
        if (text == nullptr)
            return false;
        char buffer[64];
        // The "%*s" with an empty string pads with SpaceAfter blanks; with the defaults, 3.14159
        // becomes "3.14".
        std::snprintf(buffer, sizeof buffer, "%.*f%*s", int(Precision), double(value), int(SpaceAfter), "");
        text->Set(buffer);
        return true;
    }

    bool StringToValue(const AAX_CString& text, T* value) const override
    {
        if (value == nullptr)
            return false;
        char* end = nullptr;
        const double number = std::strtod(text.Get(), &end);
        // strtod consumed nothing, so the text does not start with a number; trailing characters
        // such as the padding blanks are ignored.
        if (end == text.Get())
            return false;
        *value = static_cast<T>(number);
        return true;
    }
};

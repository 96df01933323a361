/*
 * Turns a value into one of two fixed texts (true's text for any nonzero value) and reads back
 * only text that exactly matches one of them.
 */
#pragma once

#include "AAX_IDisplayDelegate.h"

// One text for false, one for true.
template <class T>
class AAX_CBinaryDisplayDelegate : public AAX_IDisplayDelegate<T> {
public:
    AAX_CBinaryDisplayDelegate(const char* falseText, const char* trueText)
        : mFalseText(falseText), mTrueText(trueText)
    {
    }

    AAX_CBinaryDisplayDelegate* Clone() const override { return new AAX_CBinaryDisplayDelegate(*this); }

    bool ValueToString(T value, AAX_CString* text) const override
    {
        if (text == nullptr)
            return false;
        *text = value ? mTrueText : mFalseText;
        return true;
    }

    bool StringToValue(const AAX_CString& text, T* value) const override
    {
        // Any other text, or a null output, is refused and the value is left unchanged; if both
        // texts are equal, reading that text gives true.
        if (value == nullptr || (text != mTrueText && text != mFalseText))
            return false;
        *value = text == mTrueText;
        return true;
    }

private:
    AAX_CString mFalseText;
    AAX_CString mTrueText;
};

/*
 * Wraps a std::string that stores a null text as empty and compares by content.
 */
#pragma once

#include <cstdint>
#include <string>

// A text passed between a plug-in and its host.
class AAX_CString {
public:
    AAX_CString() = default;
    // A null pointer is stored as an empty text, just as Set does.
    AAX_CString(const char* text) : mText(text != nullptr ? text : "") {}
    AAX_CString(std::string text) : mText(std::move(text)) {}

    const char* Get() const { return mText.c_str(); }
    void Set(const char* text) { mText = text != nullptr ? text : ""; }
    uint32_t Length() const { return static_cast<uint32_t>(mText.size()); }
    const std::string& StdString() const { return mText; }

    bool operator==(const AAX_CString&) const = default;

private:
    std::string mText;
};

#pragma once

#include <cstdint>
#include <cstdio>

// A hosted parameter's id as the AAX side names it: its signed decimal text.
class CParameterIdText {
public:
    explicit CParameterIdText(uint32_t id) { std::snprintf(mText, sizeof mText, "%d", static_cast<int32_t>(id)); }
    const char* Text() const { return mText; }

private:
    char mText[32];
};

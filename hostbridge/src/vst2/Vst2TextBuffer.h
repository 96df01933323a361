#pragma once

#include <cstring>
#include <string>

// A zeroed 256-byte buffer for a text that an effect writes through its dispatcher, read up to the
// first zero byte (the last byte always stays one).
struct CVst2TextBuffer {
    char text[256] = {};
    std::string String() const { return {text, strnlen(text, sizeof text - 1)}; }
};

#pragma once

#include "pluginterfaces/base/ftypes.h"

#include <cstddef>
#include <string>

// A UTF-16 text of at most `capacity` units (up to its first zero) as UTF-8, the narrow encoding of this
// system. Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const Steinberg::char16* text, std::size_t capacity);

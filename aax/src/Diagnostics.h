#pragma once

#include <string_view>

// The library's own diagnostics: one line on standard error, prefixed "AAX: ". The library is below the
// plug-in's log engine and does not use it.
namespace AAX_Diagnostics {
void Line(std::string_view text);
}

#pragma once

#include <cstdint>

// How many effect-parameters and GUI objects of this library exist: the library may be unloaded only
// when there are none.
namespace AAX_LiveObjects {
void Created();
void Destroyed();
int64_t Count();
} // namespace AAX_LiveObjects

#pragma once

#include "AAX_CParameterManager.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The base chunk of an effect: every parameter's normalized value. Layout, native byte order: uint32 count,
// then per parameter uint16 identifier length, the identifier's bytes, a double value.
namespace AAX_ParameterChunk {

using Values = std::vector<std::pair<std::string, double>>;

uint32_t Size(const AAX_CParameterManager& parameters);
// Writes Size(parameters) bytes.
void Write(const AAX_CParameterManager& parameters, char* data);
// Nothing when the data is cut short, has bytes left over, or holds more entries than it could.
std::optional<Values> Read(const char* data, uint32_t size);

} // namespace AAX_ParameterChunk

#pragma once

#include "ChunkStore.h"

#include <string>
#include <vector>

namespace Vantrel::AAXHost {

// A file of saved chunks: "AAXS", the chunk count, then per chunk its id, its length and its bytes (all
// numbers 32-bit little-endian). Reading checks every length against what is left of the file.
bool WriteStateFile(const std::string& path, const std::vector<SavedChunk>& chunks, std::string& error);
bool ReadStateFile(const std::string& path, std::vector<SavedChunk>& chunks, std::string& error);

} // namespace Vantrel::AAXHost

#pragma once

#include "AAX_PlugInLibrary.h"

#include <string>
#include <vector>

namespace Vantrel::AAXHost {

// One saved chunk: its id and the bytes of its data area (the record's fSize of them).
struct SavedChunk {
    AAX_CTypeID id = 0;
    std::vector<char> data;
};

// Saves every chunk the instance offers. Each record lies between guard bytes that are checked after the
// plug-in wrote it; a plug-in that writes outside the record or reports a size larger than its room fails
// the save, with the reason in `error`.
bool SaveChunks(AAX_IACFEffectParameters& parameters, std::vector<SavedChunk>& chunks, std::string& error);
// Hands each saved chunk back, in a guarded record as well.
bool RestoreChunks(AAX_IACFEffectParameters& parameters, const std::vector<SavedChunk>& chunks, std::string& error);

} // namespace Vantrel::AAXHost

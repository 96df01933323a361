/*
 * Moves an effect instance's state chunks out of the plug-in and back in through
 * AAX_IACFEffectParameters. SaveChunks asks for the chunk count, then for each index the id and
 * size. It gives the plug-in a GuardedChunkRecord of that size to fill with GetChunk, checks the
 * record and copies its bytes. RestoreChunks builds a record from each saved chunk and passes it
 * to SetChunk. Both stop at the first failure and leave the reason in error.
 */
#include "ChunkStore.h"

#include "GuardedChunkRecord.h"

#include <algorithm>
#include <cstring>

namespace Vantrel::AAXHost {

namespace {

// These are upper bounds on what the plug-in may report, so an implausible count or size fails the
// save instead of driving a huge allocation; the size limit is 64 MiB per chunk.
constexpr int32_t kMaxChunks = 64;
constexpr uint32_t kMaxChunkSize = 64u * 1024 * 1024;

std::string ChunkName(AAX_CTypeID id)
{
    return "chunk " + std::to_string(id);
}

// Whether a chunk call kept inside its record and succeeded; else the reason.
bool CallWasSound(const GuardedChunkRecord& record, AAX_CTypeID id, const char* operation, AAX_Result result,
                  std::string& error)
{
    // The guards are checked before the result, so an overrun is reported even when the call
    // claims success.
    if (!record.GuardsIntact())
        error = ChunkName(id) + ": the plug-in wrote outside the chunk record";
    else if (result != AAX_SUCCESS)
        error = ChunkName(id) + ": " + operation + " answered " + std::to_string(result);
    else
        return true;
    return false;
}

} // namespace

bool SaveChunks(AAX_IACFEffectParameters& parameters, std::vector<SavedChunk>& chunks, std::string& error)
{
    // Cleared first, so after a failure the vector holds only the chunks saved before the failing
    // index.
    chunks.clear();
    int32_t count = 0;
    if (const AAX_Result result = parameters.GetNumberOfChunks(&count); result != AAX_SUCCESS) {
        error = "GetNumberOfChunks answered " + std::to_string(result);
        return false;
    }
    if (count < 0 || count > kMaxChunks) {
        error = "the plug-in reports " + std::to_string(count) + " chunks";
        return false;
    }
    for (int32_t index = 0; index < count; ++index) {
        SavedChunk chunk;
        uint32_t size = 0;
        if (parameters.GetChunkIDFromIndex(index, &chunk.id) != AAX_SUCCESS ||
            parameters.GetChunkSize(chunk.id, &size) != AAX_SUCCESS) {
            error = "no id or size for chunk index " + std::to_string(index);
            return false;
        }
        if (size > kMaxChunkSize) {
            error = ChunkName(chunk.id) + " would take " + std::to_string(size) + " bytes";
            return false;
        }
        GuardedChunkRecord record(size);
        if (!CallWasSound(record, chunk.id, "GetChunk", parameters.GetChunk(chunk.id, record.Record()), error))
            return false;
        // fSize is the signed count the plug-in says it wrote; it must lie between 0 and the size
        // it reported earlier.
        const int32_t written = record.Record()->fSize;
        if (written < 0 || uint32_t(written) > size) {
            error = ChunkName(chunk.id) + ": size " + std::to_string(written) + " beyond the " + std::to_string(size) +
                    " bytes reported";
            return false;
        }
        chunk.data.assign(record.Record()->fData, record.Record()->fData + written);
        chunks.push_back(std::move(chunk));
    }
    return true;
}

bool RestoreChunks(AAX_IACFEffectParameters& parameters, const std::vector<SavedChunk>& chunks, std::string& error)
{
    for (const SavedChunk& chunk : chunks) {
        // The record is sized to exactly the saved bytes, and the id is set before the data is
        // copied in.
        GuardedChunkRecord record(static_cast<uint32_t>(chunk.data.size()));
        record.Record()->fChunkID = chunk.id;
        std::copy(chunk.data.begin(), chunk.data.end(), record.Record()->fData);
        if (!CallWasSound(record, chunk.id, "SetChunk", parameters.SetChunk(chunk.id, record.Record()), error))
            return false;
    }
    return true;
}

} // namespace Vantrel::AAXHost

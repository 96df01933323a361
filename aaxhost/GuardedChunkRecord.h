#pragma once

#include "AAX.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vantrel::AAXHost {

// A chunk record with room for `dataSize` data bytes, between guard bytes: a plug-in that writes outside
// the record shows in GuardsIntact(). The header starts zeroed with fSize = dataSize; the data area starts
// with guard bytes too, so that UntouchedFrom() shows how much of it was written.
class GuardedChunkRecord {
public:
    static constexpr unsigned char kGuardByte = 0xA5;

    explicit GuardedChunkRecord(uint32_t dataSize);

    AAX_SPlugInChunk* Record() { return reinterpret_cast<AAX_SPlugInChunk*>(mBytes.data() + kGuardSize); }
    uint32_t DataSize() const { return mDataSize; }

    bool GuardsIntact() const;
    // Whether the data area still holds guard bytes only from `offset` on.
    bool UntouchedFrom(std::size_t offset) const;

private:
    static constexpr std::size_t kGuardSize = 64;

    std::vector<unsigned char> mBytes; // guard, header, data, guard; the header lies 8-byte aligned
    uint32_t mDataSize;
};

} // namespace Vantrel::AAXHost

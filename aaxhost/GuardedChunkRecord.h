#pragma once

#include "AAX.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vantrel::AAXHost {

// A chunk record whose data area holds `dataSize` bytes, with guard bytes on both sides: whatever a
// plug-in writes outside the record shows in GuardsIntact.
class GuardedChunkRecord {
public:
    static constexpr std::size_t kGuardSize = 64;
    static constexpr unsigned char kGuardByte = 0xA5;

    explicit GuardedChunkRecord(uint32_t dataSize)
        : mBytes(kGuardSize + kAAX_ChunkHeaderSize + std::max<std::size_t>(dataSize, 1) + kGuardSize, 0)
        , mDataSize(dataSize)
    {
        std::fill_n(mBytes.begin(), kGuardSize, kGuardByte);
        std::fill_n(mBytes.end() - kGuardSize, kGuardSize, kGuardByte);
    }

    AAX_SPlugInChunk* Record() { return reinterpret_cast<AAX_SPlugInChunk*>(mBytes.data() + kGuardSize); }
    uint32_t DataSize() const { return mDataSize; }

    bool GuardsIntact() const
    {
        const auto intact = [](auto first, auto last) {
            return std::all_of(first, last, [](unsigned char b) { return b == kGuardByte; });
        };
        return intact(mBytes.begin(), mBytes.begin() + kGuardSize) && intact(mBytes.end() - kGuardSize, mBytes.end());
    }

private:
    std::vector<unsigned char> mBytes; // guard, header, data, guard; the header lies 8-byte aligned
    uint32_t mDataSize;
};

} // namespace Vantrel::AAXHost

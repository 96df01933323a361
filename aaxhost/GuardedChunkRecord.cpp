/*
 * Lays out one byte buffer as guard, chunk header, data area and guard, filling it all with the
 * guard byte and then zeroing only the header. The checks compare byte ranges against the guard
 * byte.
 */
#include "GuardedChunkRecord.h"

#include <algorithm>

namespace Vantrel::AAXHost {

namespace {

template <typename Iterator>
bool AllGuard(Iterator first, Iterator last)
{
    return std::all_of(first, last, [](unsigned char b) { return b == GuardedChunkRecord::kGuardByte; });
}

} // namespace

GuardedChunkRecord::GuardedChunkRecord(uint32_t dataSize)
    : mBytes(kGuardSize + kAAX_ChunkHeaderSize + std::max<std::size_t>(dataSize, 1) + kGuardSize, kGuardByte)
    , mDataSize(dataSize)
{
    std::fill_n(mBytes.begin() + kGuardSize, kAAX_ChunkHeaderSize, 0);
    Record()->fSize = static_cast<int32_t>(dataSize);
}

bool GuardedChunkRecord::GuardsIntact() const
{
    return AllGuard(mBytes.begin(), mBytes.begin() + kGuardSize) && AllGuard(mBytes.end() - kGuardSize, mBytes.end());
}

bool GuardedChunkRecord::UntouchedFrom(std::size_t offset) const
{
    const auto data = mBytes.begin() + kGuardSize + kAAX_ChunkHeaderSize;
    // An offset beyond the data clamps to its end, where the empty range checks true.
    return AllGuard(data + std::min<std::size_t>(offset, mDataSize), data + mDataSize);
}

} // namespace Vantrel::AAXHost

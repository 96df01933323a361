#include "IFakeHost.h"

#include "CLog.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Sets size to the size of a state whose blobs have that length, and answers whether that size is within
// the bound (the room of a copy, never more than the largest state). A state too large for the size field
// reports the largest size, which no room holds.
bool SizeState(int64_t blobsLength, int64_t bound, int32_t& size)
{
    const int64_t stateSize = std::max<int64_t>(blobsLength, 0) + kHostBridge_StateSizeOverhead;
    size = static_cast<int32_t>(std::min<int64_t>(stateSize, std::numeric_limits<int32_t>::max()));
    const int64_t limit = std::min<int64_t>(bound, kHostBridge_MaxStateSize);
    if (stateSize <= limit)
        return true;
    CLog::Error("fakehost", "State of size ", stateSize, " does not fit the room of ", limit, ": nothing written");
    return false;
}

} // namespace

bool IFakeHost::GetState(int32_t* size, void* data)
{
    if (size == nullptr)
        return false;
    if (data == nullptr)
        return KeepState(size);
    const int32_t room = *size;
    if (mKeptState.has_value()) {
        const std::vector<unsigned char> kept = std::move(*mKeptState);
        mKeptState.reset();
        if (!SizeState(static_cast<int64_t>(kept.size()) - kHostBridge_StateSizeOverhead, room, *size))
            return false;
        std::memcpy(data, kept.data(), kept.size());
        return true;
    }
    bool fits = false;
    ReadState([&](int64_t blobsLength) -> unsigned char* {
        fits = SizeState(blobsLength, room, *size);
        if (!fits)
            return nullptr;
        std::memset(data, 0, static_cast<std::size_t>(*size));
        return static_cast<unsigned char*>(data);
    });
    return fits;
}

bool IFakeHost::KeepState(int32_t* size)
{
    mKeptState.reset();
    // Kept only once the read is complete: a plug-in that fails halfway leaves nothing for the copy.
    std::optional<std::vector<unsigned char>> read;
    ReadState([&](int64_t blobsLength) -> unsigned char* {
        if (!SizeState(blobsLength, kHostBridge_MaxStateSize, *size))
            return nullptr;
        read.emplace(static_cast<std::size_t>(*size), 0);
        return read->data();
    });
    mKeptState = std::move(read);
    return mKeptState.has_value();
}

bool IFakeHost::SetState(int32_t size, const void* data)
{
    mKeptState.reset();
    return RestoreState(size, data);
}

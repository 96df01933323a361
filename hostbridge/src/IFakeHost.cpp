#include "IFakeHost.h"

#include "CLog.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace {

int64_t StateSize(int64_t blobsLength)
{
    return std::max<int64_t>(blobsLength, 0) + kHostBridge_StateSizeOverhead;
}

// Whether a state of that size is within the bound: the room of a copy, never more than the largest state.
bool Fits(int64_t stateSize, int64_t bound)
{
    return stateSize <= std::min<int64_t>(bound, kHostBridge_MaxStateSize);
}

// A state too large for the size field reports the largest size, which no room holds.
int32_t ReportedSize(int64_t stateSize)
{
    return static_cast<int32_t>(std::min<int64_t>(stateSize, std::numeric_limits<int32_t>::max()));
}

bool Refuse(int64_t stateSize, int64_t bound)
{
    CLog::Error("fakehost", "State of size ", stateSize, " does not fit the room of ",
                std::min<int64_t>(bound, kHostBridge_MaxStateSize), ": nothing written");
    return false;
}

} // namespace

bool IFakeHost::GetState(int32_t* size, void* data)
{
    if (size == nullptr)
        return false;
    const std::lock_guard lock(mStateMutex);
    return data == nullptr ? KeepState(*size) : CopyState(*size, static_cast<unsigned char*>(data));
}

bool IFakeHost::KeepState(int32_t& size)
{
    // The state this thread kept before goes before the new one is read.
    mKeptStates.Take();
    std::optional<CKeptStates::State> read;
    int64_t stateSize = 0;
    ReadState([&](int64_t blobsLength) -> unsigned char* {
        stateSize = StateSize(blobsLength);
        size = ReportedSize(stateSize);
        if (!Fits(stateSize, kHostBridge_MaxStateSize))
            return nullptr;
        read.emplace(static_cast<std::size_t>(stateSize), 0);
        return read->data();
    });
    // Kept only once the read is complete: a plug-in that fails halfway leaves nothing for the copy.
    if (!read.has_value())
        return Refuse(stateSize, kHostBridge_MaxStateSize);
    mKeptStates.Keep(std::move(*read));
    return true;
}

bool IFakeHost::CopyState(int32_t& size, unsigned char* data)
{
    const int32_t room = size;
    // A copy ends what its thread's size query began, whichever state it writes.
    const std::optional<CKeptStates::State> kept = mKeptStates.Take();
    int64_t current = 0;
    bool written = false;
    ReadState([&](int64_t blobsLength) -> unsigned char* {
        current = StateSize(blobsLength);
        written = Fits(current, room);
        if (!written)
            return nullptr;
        std::memset(data, 0, static_cast<std::size_t>(current));
        return data;
    });
    if (written) {
        size = ReportedSize(current);
        return true;
    }
    // The state has outgrown the room since the size query that made it.
    if (kept.has_value() && Fits(static_cast<int64_t>(kept->size()), room)) {
        std::memcpy(data, kept->data(), kept->size());
        size = ReportedSize(static_cast<int64_t>(kept->size()));
        return true;
    }
    size = ReportedSize(current);
    return Refuse(current, room);
}

bool IFakeHost::SetState(int32_t size, const void* data)
{
    const std::lock_guard lock(mStateMutex);
    mKeptStates.Clear();
    return RestoreState(size, data);
}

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

// A refusal's log line, with why nothing that could be written fits.
template <class... Why>
bool Refuse(int64_t stateSize, int64_t bound, const Why&... why)
{
    CLog::Error("fakehost", "State of size ", stateSize, " does not fit the room of ",
                std::min<int64_t>(bound, kHostBridge_MaxStateSize), why..., ": nothing written");
    return false;
}

} // namespace

bool IFakeHost::GetState(int32_t* size, void* data)
{
    if (size == nullptr)
        return false;
    const std::unique_lock lock = TakeStateTurn();
    return data == nullptr ? KeepState(*size) : CopyState(*size, static_cast<unsigned char*>(data));
}

std::unique_lock<std::mutex> IFakeHost::TakeStateTurn()
{
    std::unique_lock lock(mStateMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        StateCallWaits();
        lock.lock();
    }
    return lock;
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
    size = ReportedSize(current);
    if (kept.has_value()) {
        if (!Fits(static_cast<int64_t>(kept->size()), room))
            return Refuse(current, room, ", nor does the state of size ", kept->size(), " its size query read");
        std::memcpy(data, kept->data(), kept->size());
        size = ReportedSize(static_cast<int64_t>(kept->size()));
        return true;
    }
    // This thread kept nothing, or its state's lifetime is over: its size may have been asked on another.
    const auto roomBytes = static_cast<std::size_t>(std::max(room, 0));
    if (const std::optional<std::size_t> copied = mKeptStates.CopyNewest(roomBytes, data)) {
        size = ReportedSize(static_cast<int64_t>(*copied));
        return true;
    }
    return Refuse(current, room, " (it grew since its size was asked, or none was asked, and no kept state fits)");
}

bool IFakeHost::SetState(int32_t size, const void* data)
{
    const std::unique_lock lock = TakeStateTurn();
    mKeptStates.Clear();
    return RestoreState(size, data);
}

#include "IFakeHost.h"

#include "CLog.h"

#include <algorithm>
#include <limits>

bool IFakeHost::SizeState(int64_t blobsLength, int32_t* size, const void* data)
{
    const int64_t stateSize = std::max<int64_t>(blobsLength, 0) + kHostBridge_StateSizeOverhead;
    const int32_t room = *size;
    // A state too large for the size field reports the largest size, which no room holds.
    *size = static_cast<int32_t>(std::min<int64_t>(stateSize, std::numeric_limits<int32_t>::max()));
    if (data == nullptr)
        return false;
    if (stateSize <= room)
        return true;
    CLog::Error("fakehost", "State of size ", stateSize, " does not fit the room of ", room, ": nothing written");
    return false;
}

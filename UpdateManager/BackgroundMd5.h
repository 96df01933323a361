#pragma once

#include "Md5.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Vantrel::UpdateManager {

// An MD5 digest computed on a thread of its own: Update hands a block over and returns while it is
// hashed, so that hashing overlaps with receiving and writing the next ones. Up to kQueuedBlocks wait,
// so that neither side waits for the other to be scheduled at every block.
class BackgroundMd5 {
public:
    static constexpr std::size_t kQueuedBlocks = 16;

    BackgroundMd5();
    ~BackgroundMd5();
    BackgroundMd5(const BackgroundMd5&) = delete;
    BackgroundMd5& operator=(const BackgroundMd5&) = delete;

    // Copies the bytes; waits first while kQueuedBlocks are waiting.
    void Update(std::string_view bytes);
    // Starts again from no bytes, once every block handed over is done.
    void Reset();
    // The digest of every block handed over since the last reset, once they are all done.
    std::string HexDigest();

private:
    void Run();
    void WaitUntilIdle(std::unique_lock<std::mutex>& lock);

    Md5 mMd5; // used by the hashing thread while it is busy, otherwise under the mutex
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<std::vector<char>> mWaiting; // handed over, not yet hashed
    std::vector<std::vector<char>> mSpare;  // hashed, kept for the next blocks
    bool mBusy = false;
    bool mEnding = false;
    std::thread mThread; // last: it starts once everything it uses exists
};

} // namespace Vantrel::UpdateManager

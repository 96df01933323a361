#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace Vantrel::UpdateManager {

// The least a connection must bring on over each window; a window that is not positive asks for nothing.
struct MinimumRate {
    int64_t bytes = 0;
    std::chrono::milliseconds window{0};
};

// Ends a connect in progress and every receive on a socket once its transfer must end: at a deadline, when
// the connection brought on less than the minimum over a window, or when another thread interrupts it. The
// HTTP library reads a response header byte by byte and the TLS library waits for a whole record, with a
// timeout for each receive only, so a server that drips either could hold a reader for as long as it likes.
// A watching thread shuts the socket's receiving side; the blocked receive then fails. The socket is
// watched through a duplicate of its descriptor, so that closing the socket meanwhile is safe and nothing
// else that gets its number is ever touched; the duplicate holds the connection open, so a watch ends with
// its connection.
//
// What a window counts: the bytes that the reader took (the header, the body), and the bytes that reached
// the connection beyond them as the system counts them, up to about one TLS record, so that a record that
// drips counts as its bytes come, while framing, padding or anything else that never becomes body counts no
// further. A window in which the reader took at least the minimum starts that count afresh. A window at
// whose end the reader is away (between two chunks) and bytes wait unread on the socket is not judged: the
// reader, not the network, held the transfer.
class ReceiveWatch {
public:
    using Clock = std::chrono::steady_clock;

    enum class End {
        None,        // still watching
        Deadline,    // the deadline passed
        TooSlow,     // a window received less than the minimum
        Interrupted, // another thread asked for it
    };

    // A watch whose first window starts now; a socket can be handed to it as soon as it exists.
    ReceiveWatch(Clock::time_point deadline, MinimumRate rate);
    // Stops watching; returns once the watching thread has ended.
    ~ReceiveWatch();
    ReceiveWatch(const ReceiveWatch&) = delete;
    ReceiveWatch& operator=(const ReceiveWatch&) = delete;

    // Watches `socketDescriptor` from now on, in place of the socket watched before (whose connect failed);
    // an invalid descriptor is ignored. A watch that has ended already shuts the socket at once.
    void Watch(int socketDescriptor);
    // Connects `socketDescriptor` (the one watched, non-blocking) to `address`: waits until the connect is
    // done, `timeout` passes or the watch ends, whichever comes first. 0 when connected, else the error:
    // ETIMEDOUT for the timeout, ECANCELED when the watch ended.
    int Connect(int socketDescriptor, const sockaddr* address, socklen_t length,
                std::chrono::milliseconds timeout) const;
    // Moves the deadline, for what is received from now on.
    void SetDeadline(Clock::time_point deadline);
    // Any thread: shuts the socket now, or as soon as it is handed over.
    void Interrupt();
    // The reader took `bytes` of the header or the body off the connection.
    void CountTaken(int64_t bytes) { mTaken.fetch_add(bytes, std::memory_order_relaxed); }
    // Whether the reader is away from the connection (the caller has its chunk), or waits on it.
    void SetReaderAway(bool away) { mReaderAway.store(away, std::memory_order_relaxed); }
    End Ended() const;

private:
    struct Window {
        Clock::time_point start;
        int64_t taken = 0;
        int64_t ahead = 0;
    };

    void WatchUntilEnd();
    bool WindowTooSlow(Clock::time_point now, Window& window);
    int64_t WireBytes() const;
    bool ReaderHeld() const;
    void Shut(End reason);

    const Clock::time_point mStart;
    const MinimumRate mRate;
    Clock::time_point mDeadline;
    int mDescriptor = -1; // a duplicate of the socket watched; replaced under the mutex
    int mEndSignal = -1; // readable once the watch has ended, for a connect that waits
    std::atomic<int64_t> mTaken{0};
    std::atomic<bool> mReaderAway{false};
    int64_t mExplainedLead = 0; // wire bytes beyond those taken, as they stood when the body last moved enough
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    bool mDone = false;
    bool mInterrupted = false;
    End mEnd = End::None;
    std::thread mWatcher; // last: it uses everything above
};

} // namespace Vantrel::UpdateManager

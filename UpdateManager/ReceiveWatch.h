#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace Vantrel::UpdateManager {

// The least a connection must receive over each window; a window that is not positive asks for nothing.
struct MinimumRate {
    int64_t bytes = 0;
    std::chrono::milliseconds window{0};
};

// Ends every receive on a socket once its transfer must end: at a deadline, when the connection received
// less than the minimum over a window, or when another thread interrupts it. The HTTP library reads a
// response header byte by byte and the TLS library waits for a whole record, with a timeout for each
// receive only, so a server that drips either could hold a reader for as long as it likes. A watching
// thread shuts the socket's receiving side; the blocked receive then fails. The socket is watched through a
// duplicate of its descriptor, so that closing the socket meanwhile is safe and nothing else that gets its
// number is ever touched; the duplicate holds the connection open, so a watch ends with its connection.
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

    // Watches `socketDescriptor` from now on; a watch watches one socket only, so a second call, or an
    // invalid descriptor, is ignored. A watch that has ended already shuts the socket at once.
    void Watch(int socketDescriptor);
    // Moves the deadline, for what is received from now on.
    void SetDeadline(Clock::time_point deadline);
    Clock::time_point Deadline() const;
    // Any thread: shuts the socket now, or as soon as it is handed over.
    void Interrupt();
    // The bytes that the reader took off the socket: they measure the rate only where the system does not
    // count the bytes that reach the connection.
    void CountTaken(int64_t bytes) { mTaken.fetch_add(bytes, std::memory_order_relaxed); }
    End Ended() const;

private:
    void WatchUntilEnd();
    bool WindowTooSlow(Clock::time_point now, Clock::time_point& windowStart, int64_t& receivedAtStart) const;
    int64_t ReceivedBytes() const;
    void Shut(End reason);

    const Clock::time_point mStart;
    const MinimumRate mRate;
    Clock::time_point mDeadline;
    int mDescriptor = -1;
    std::atomic<int64_t> mTaken{0};
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    bool mDone = false;
    bool mInterrupted = false;
    End mEnd = End::None;
    std::thread mWatcher; // last: it uses everything above
};

} // namespace Vantrel::UpdateManager

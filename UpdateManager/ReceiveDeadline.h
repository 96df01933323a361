#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Vantrel::UpdateManager {

// Ends every receive on a socket once a time point has passed: the HTTP library reads a response header
// byte by byte, and the TLS library a handshake, with a timeout for each receive only, so a server that
// drips either could hold a reader forever. A watching thread shuts the socket's receiving side at the
// deadline; the blocked receive then fails. The socket is watched through a duplicate of its descriptor,
// so that closing the socket meanwhile is safe and nothing else that gets its number is ever touched.
class ReceiveDeadline {
public:
    using Clock = std::chrono::steady_clock;

    // A deadline that watches no socket yet: one can be handed to it as soon as it exists.
    explicit ReceiveDeadline(Clock::time_point deadline);
    // Watches `socketDescriptor` until `deadline`.
    ReceiveDeadline(int socketDescriptor, Clock::time_point deadline);
    // Stops watching; returns once the watching thread has ended.
    ~ReceiveDeadline();
    ReceiveDeadline(const ReceiveDeadline&) = delete;
    ReceiveDeadline& operator=(const ReceiveDeadline&) = delete;

    // Watches `socketDescriptor` from now on; a deadline watches one socket only, so a second call, or an
    // invalid descriptor, is ignored. A deadline that has passed already shuts the socket at once.
    void Watch(int socketDescriptor);

    Clock::time_point Deadline() const { return mDeadline; }
    // Whether the deadline passed and the socket was shut.
    bool Expired() const;

private:
    void WatchUntilDeadline();

    const Clock::time_point mDeadline;
    int mDescriptor = -1;
    mutable std::mutex mMutex;
    std::condition_variable mCancelled;
    bool mDone = false;
    bool mExpired = false;
    std::thread mWatcher; // last: it uses everything above
};

} // namespace Vantrel::UpdateManager

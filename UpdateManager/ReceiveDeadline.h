#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Vantrel::UpdateManager {

// Ends every receive on a socket once a time point has passed: the HTTP library reads a response header
// byte by byte with a timeout for each byte only, so a server that drips it could hold a reader forever.
// A watching thread shuts the socket's receiving side at the deadline; the blocked receive then fails.
// The socket is watched through a duplicate of its descriptor, so that closing the socket meanwhile is
// safe and nothing else that gets its number is ever touched.
class ReceiveDeadline {
public:
    using Clock = std::chrono::steady_clock;

    // Watches `socketDescriptor` until `deadline`; an invalid descriptor is not watched.
    ReceiveDeadline(int socketDescriptor, Clock::time_point deadline);
    // Stops watching; returns once the watching thread has ended.
    ~ReceiveDeadline();
    ReceiveDeadline(const ReceiveDeadline&) = delete;
    ReceiveDeadline& operator=(const ReceiveDeadline&) = delete;

    // Whether the deadline passed and the socket was shut.
    bool Expired() const;

private:
    void Watch(Clock::time_point deadline);

    int mDescriptor;
    mutable std::mutex mMutex;
    std::condition_variable mCancelled;
    bool mDone = false;
    bool mExpired = false;
    std::thread mWatcher; // last: it uses everything above
};

} // namespace Vantrel::UpdateManager

#include "ReceiveWatch.h"

#include "CLog.h"

#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

namespace Vantrel::UpdateManager {
namespace {
constexpr const char* kCategory = "web";
}

ReceiveWatch::ReceiveWatch(Clock::time_point deadline, MinimumRate rate)
    : mStart(Clock::now()), mRate(rate), mDeadline(deadline)
{
}

ReceiveWatch::~ReceiveWatch()
{
    {
        std::lock_guard lock(mMutex);
        mDone = true;
    }
    mWake.notify_all();
    if (mWatcher.joinable())
        mWatcher.join();
    if (mDescriptor >= 0)
        ::close(mDescriptor);
}

void ReceiveWatch::Watch(int socketDescriptor)
{
    if (mDescriptor >= 0 || socketDescriptor < 0)
        return;
    mDescriptor = ::fcntl(socketDescriptor, F_DUPFD_CLOEXEC, 0);
    if (mDescriptor >= 0)
        mWatcher = std::thread([this] { WatchUntilEnd(); });
}

void ReceiveWatch::SetDeadline(Clock::time_point deadline)
{
    {
        std::lock_guard lock(mMutex);
        mDeadline = deadline;
    }
    mWake.notify_all();
}

ReceiveWatch::Clock::time_point ReceiveWatch::Deadline() const
{
    std::lock_guard lock(mMutex);
    return mDeadline;
}

void ReceiveWatch::Interrupt()
{
    {
        std::lock_guard lock(mMutex);
        mInterrupted = true;
    }
    mWake.notify_all();
}

ReceiveWatch::End ReceiveWatch::Ended() const
{
    std::lock_guard lock(mMutex);
    return mEnd;
}

void ReceiveWatch::WatchUntilEnd()
{
    std::unique_lock lock(mMutex);
    Clock::time_point windowStart = mStart;
    int64_t receivedAtStart = 0;
    while (!mDone) {
        const auto now = Clock::now();
        if (mInterrupted)
            return Shut(End::Interrupted);
        if (now >= mDeadline)
            return Shut(End::Deadline);
        if (WindowTooSlow(now, windowStart, receivedAtStart))
            return Shut(End::TooSlow);
        const auto windowEnd = mRate.window.count() > 0 ? windowStart + mRate.window : Clock::time_point::max();
        mWake.wait_until(lock, std::min(mDeadline, windowEnd));
    }
}

// Whether the window that ends by `now` received less than the minimum; otherwise the next window starts.
bool ReceiveWatch::WindowTooSlow(Clock::time_point now, Clock::time_point& windowStart, int64_t& receivedAtStart) const
{
    if (mRate.window.count() <= 0 || now - windowStart < mRate.window)
        return false;
    const int64_t received = ReceivedBytes();
    if (received - receivedAtStart < mRate.bytes) {
        CLog::Error(kCategory, "Transfer too slow: ", received - receivedAtStart, " bytes in ",
                    std::chrono::duration_cast<std::chrono::milliseconds>(now - windowStart).count(),
                    " ms, less than ", mRate.bytes, " in ", mRate.window.count(), " ms");
        return true;
    }
    windowStart = now;
    receivedAtStart = received;
    return false;
}

// The bytes that reached the connection as the system counts them, so that the bytes of a TLS record
// count as they come, not only once the record is whole; the bytes the reader took where the system does
// not count them (Linux before 4.1).
int64_t ReceiveWatch::ReceivedBytes() const
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(mDescriptor, IPPROTO_TCP, TCP_INFO, &info, &length) == 0
        && length >= offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return static_cast<int64_t>(info.tcpi_bytes_received);
    return mTaken.load(std::memory_order_relaxed);
}

void ReceiveWatch::Shut(End reason)
{
    mEnd = reason;
    ::shutdown(mDescriptor, SHUT_RD);
}

} // namespace Vantrel::UpdateManager

#include "ReceiveWatch.h"

#include "CLog.h"

#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <utility>

namespace Vantrel::UpdateManager {
namespace {

constexpr const char* kCategory = "web";
// The largest TLS record on the wire: its header, 16 KiB of content and the most a cipher may add.
constexpr int64_t kLargestRecord = 5 + 16 * 1024 + 2048;

} // namespace

ReceiveWatch::ReceiveWatch(Clock::time_point deadline, MinimumRate rate)
    : mStart(Clock::now()), mRate(rate), mDeadline(deadline), mEndSignal(::eventfd(0, EFD_CLOEXEC))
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
    if (mEndSignal >= 0)
        ::close(mEndSignal);
}

void ReceiveWatch::Watch(int socketDescriptor)
{
    const int duplicate = socketDescriptor < 0 ? -1 : ::fcntl(socketDescriptor, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0)
        return;
    int replaced = duplicate;
    {
        std::lock_guard lock(mMutex);
        std::swap(replaced, mDescriptor);
        if (mEnd != End::None)
            ::shutdown(mDescriptor, SHUT_RD);
    }
    if (replaced >= 0)
        ::close(replaced);
    if (!mWatcher.joinable())
        mWatcher = std::thread([this] { WatchUntilEnd(); });
}

int ReceiveWatch::Connect(int socketDescriptor, const sockaddr* address, socklen_t length,
                          std::chrono::milliseconds timeout) const
{
    // A watch that ended before the connect began shut a socket that was not connected yet, to no effect.
    const auto connected = [this] { return Ended() == End::None ? 0 : ECANCELED; };
    if (::connect(socketDescriptor, address, length) == 0)
        return connected();
    if (errno != EINPROGRESS)
        return errno;
    pollfd waits[] = {{socketDescriptor, POLLOUT, 0}, {mEndSignal, POLLIN, 0}};
    const auto end = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
        const int ready = ::poll(waits, mEndSignal >= 0 ? 2 : 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return errno;
        if (waits[1].revents != 0)
            return ECANCELED;
        if (ready == 0)
            return ETIMEDOUT;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            return errno;
        return error != 0 ? error : connected();
    }
}

void ReceiveWatch::SetDeadline(Clock::time_point deadline)
{
    {
        std::lock_guard lock(mMutex);
        mDeadline = deadline;
    }
    mWake.notify_all();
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
    Window window{mStart};
    while (!mDone) {
        const auto now = Clock::now();
        if (mInterrupted)
            return Shut(End::Interrupted);
        if (now >= mDeadline)
            return Shut(End::Deadline);
        if (WindowTooSlow(now, window))
            return Shut(End::TooSlow);
        const auto windowEnd = mRate.window.count() > 0 ? window.start + mRate.window : Clock::time_point::max();
        mWake.wait_until(lock, std::min(mDeadline, windowEnd));
    }
}

// Whether the window that ends by `now` brought on less than the minimum; otherwise the next window starts.
bool ReceiveWatch::WindowTooSlow(Clock::time_point now, Window& window)
{
    if (mRate.window.count() <= 0 || now - window.start < mRate.window)
        return false;
    const int64_t taken = mTaken.load(std::memory_order_relaxed);
    const int64_t lead = std::max<int64_t>(WireBytes() - taken, 0);
    // A body that moved enough on its own explains whatever the wire holds beyond it (records' overhead,
    // framing, bytes not read yet): only what comes beyond that lead from now on counts ahead.
    if (taken - window.taken >= mRate.bytes) {
        mExplainedLead = lead;
        window = {now, taken, 0};
        return false;
    }
    const int64_t ahead = std::clamp<int64_t>(lead - mExplainedLead, 0, kLargestRecord);
    const int64_t brought = taken - window.taken + ahead - window.ahead;
    if (brought < mRate.bytes && !ReaderHeld()) {
        CLog::Error(kCategory, "Transfer too slow: ", brought, " bytes in ",
                    std::chrono::duration_cast<std::chrono::milliseconds>(now - window.start).count(),
                    " ms, less than ", mRate.bytes, " in ", mRate.window.count(), " ms");
        return true;
    }
    window = {now, taken, ahead};
    return false;
}

// The bytes that reached the connection as the system counts them; as many as the reader took where the
// system does not count them (Linux before 4.1).
int64_t ReceiveWatch::WireBytes() const
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(mDescriptor, IPPROTO_TCP, TCP_INFO, &info, &length) == 0
        && length >= offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return static_cast<int64_t>(info.tcpi_bytes_received);
    return mTaken.load(std::memory_order_relaxed);
}

// The reader is away and the network's bytes wait for it on the socket.
bool ReceiveWatch::ReaderHeld() const
{
    int unread = 0;
    if (!mReaderAway.load(std::memory_order_relaxed) || ::ioctl(mDescriptor, FIONREAD, &unread) != 0 || unread <= 0)
        return false;
    CLog::Debug(kCategory, "The reader is away while ", unread, " bytes wait: the window is not judged");
    return true;
}

void ReceiveWatch::Shut(End reason)
{
    mEnd = reason;
    ::shutdown(mDescriptor, SHUT_RD);
    if (mEndSignal >= 0)
        ::eventfd_write(mEndSignal, 1);
}

} // namespace Vantrel::UpdateManager

#include "ReceiveDeadline.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Vantrel::UpdateManager {

ReceiveDeadline::ReceiveDeadline(int socketDescriptor, Clock::time_point deadline)
    : mDescriptor(socketDescriptor >= 0 ? ::fcntl(socketDescriptor, F_DUPFD_CLOEXEC, 0) : -1)
{
    if (mDescriptor >= 0)
        mWatcher = std::thread([this, deadline] { Watch(deadline); });
}

ReceiveDeadline::~ReceiveDeadline()
{
    {
        std::lock_guard lock(mMutex);
        mDone = true;
    }
    mCancelled.notify_all();
    if (mWatcher.joinable())
        mWatcher.join();
    if (mDescriptor >= 0)
        ::close(mDescriptor);
}

bool ReceiveDeadline::Expired() const
{
    std::lock_guard lock(mMutex);
    return mExpired;
}

void ReceiveDeadline::Watch(Clock::time_point deadline)
{
    std::unique_lock lock(mMutex);
    if (mCancelled.wait_until(lock, deadline, [this] { return mDone; }))
        return;
    mExpired = true;
    ::shutdown(mDescriptor, SHUT_RD);
}

} // namespace Vantrel::UpdateManager

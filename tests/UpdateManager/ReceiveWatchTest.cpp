#include "ReceiveWatch.h"
#include "HttpClientTestSupport.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>

using namespace Vantrel::Testing;
using Vantrel::UpdateManager::MinimumRate;
using Vantrel::UpdateManager::ReceiveWatch;

namespace {

using namespace std::chrono_literals;

// A descriptor closed with its scope.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : mDescriptor(descriptor) { EXPECT_GE(descriptor, 0) << std::strerror(errno); }
    ~Descriptor() { ::close(mDescriptor); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return mDescriptor; }

private:
    int mDescriptor;
};

ReceiveWatch::End WaitForTheEnd(const ReceiveWatch& watch)
{
    EXPECT_TRUE(WaitUntil([&] { return watch.Ended() != ReceiveWatch::End::None; })) << "the watch never ended";
    return watch.Ended();
}

// An address of a server that accepts connections, or of one that never answers, and a socket to reach it.
struct Destination {
    int family = AF_INET;
    sockaddr_storage address{};
    socklen_t length = 0;
};

Destination Loopback(std::uint16_t port)
{
    Destination destination;
    auto& address = reinterpret_cast<sockaddr_in&>(destination.address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    destination.length = sizeof address;
    return destination;
}

Destination LocalSocket(const std::string& path)
{
    Destination destination;
    destination.family = AF_UNIX;
    auto& address = reinterpret_cast<sockaddr_un&>(destination.address);
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    destination.length = sizeof address;
    return destination;
}

// A listener that never accepts: a connect to it completes in the system's hands.
int Listening(const Destination& destination)
{
    const int listener = ::socket(destination.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&destination.address), destination.length) != 0
        || ::listen(listener, 8) != 0)
        ADD_FAILURE() << "cannot listen: " << std::strerror(errno);
    return listener;
}

std::uint16_t PortOf(const Descriptor& listener)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A watch that ended before its connect began cancels the connect, whether the address would answer at once
// (a local socket connects inside the call), a moment later, or never: the connect neither goes on nor
// waits for its own timeout.
TEST(ReceiveWatch, ConnectAfterTheWatchEndedIsCancelled)
{
    TempFolder folder;
    const Destination local = LocalSocket(folder / "server");
    const Descriptor localListener(Listening(local));
    const Descriptor tcpListener(Listening(Loopback(0)));
    const SilentPort silent;
    struct Case {
        const char* name;
        Destination destination;
    };
    const Case cases[] = {
        {"a local socket that answers inside the call", local},
        {"an address that answers", Loopback(PortOf(tcpListener))},
        {"an address that never answers", Loopback(silent.Port())},
    };
    for (const auto& [name, destination] : cases) {
        SCOPED_TRACE(name);
        const Descriptor socket(::socket(destination.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        ReceiveWatch watch(ReceiveWatch::Clock::now() + 1min, MinimumRate{});
        watch.Watch(socket.Get());
        watch.Interrupt();
        ASSERT_EQ(WaitForTheEnd(watch), ReceiveWatch::End::Interrupted);
        const int error = watch.Connect(socket.Get(), reinterpret_cast<const sockaddr*>(&destination.address),
                                        destination.length, 2s);
        EXPECT_EQ(error, ECANCELED) << std::strerror(error);
    }
}

// Bytes that wait unread on the connection while the reader waits on it too cannot be the reader's fault:
// the window is judged, and ends the watch as too slow. Only a reader that is away holds the window.
TEST(ReceiveWatch, UnreadBytesHoldTheWindowOnlyWhileTheReaderIsAway)
{
    struct Case {
        bool readerAway;
        ReceiveWatch::End end;
    };
    for (const auto& [readerAway, end] : {Case{false, ReceiveWatch::End::TooSlow}, Case{true, ReceiveWatch::End::Deadline}}) {
        SCOPED_TRACE(readerAway ? "reader away" : "reader waiting");
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        const Descriptor reading(pair[0]);
        const Descriptor writing(pair[1]);
        ASSERT_EQ(::write(writing.Get(), "a few bytes", 11), 11);
        ReceiveWatch watch(ReceiveWatch::Clock::now() + 2s, MinimumRate{1024, 50ms});
        watch.SetReaderAway(readerAway);
        watch.Watch(reading.Get());
        EXPECT_EQ(WaitForTheEnd(watch), end);
    }
}

} // namespace

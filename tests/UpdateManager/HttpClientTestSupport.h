#pragma once

#include "HttpClient.h"
#include "support/LogTestSupport.h"

#include <Poco/Net/IPAddress.h>
#include <Poco/Net/SocketAddress.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace Vantrel::Testing {

// `size` bytes of a pattern that does not repeat within a chunk.
inline std::string PatternBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return bytes;
}

// What a TLS server that drips its handshake sends (a byte at a time): the header of a handshake record
// of 16 KiB, then `length` bytes of the record, which a client must have whole before it can go on.
inline std::string SlowTlsRecord(std::size_t length)
{
    return std::string("\x16\x03\x03\x40\x00", 5) + std::string(length, '\x02');
}

// Reads the body the way the downloader does: a chunk whenever HasMore says so.
inline std::string ReadToEnd(UpdateManager::HttpClient& client)
{
    std::string out;
    while (client.HasMore())
        out.append(client.ReadChunk());
    return out;
}

// Captures the "web" lines at `level` and above, from construction until Text.
class WebLog : public LogCapture {
public:
    explicit WebLog(const std::string& level = "debug") : LogCapture("web " + level + "\n") {}
};

// A port on 127.0.0.1 that is bound but never listens, so that connecting to it is refused.
class RefusingPort {
public:
    RefusingPort() : mSocket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(mSocket, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "cannot bind a port on 127.0.0.1";
        mPort = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(mSocket); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    std::uint16_t Port() const { return mPort; }

private:
    int mSocket;
    std::uint16_t mPort = 0;
};

// A port on a loopback address (127.0.0.1 unless named) whose listener never accepts and whose queue is
// full, so that the system drops every SYN sent to it: a connect there waits for an answer that never comes,
// as one to a host that drops it does. With a backlog of 0 the listener queues one connection at most (made
// here, where SYN cookies are on; none where they are off) and drops every SYN beyond.
class SilentPort {
public:
    // On `host`, an IPv4 or IPv6 address, at `port`, or at one that the system picks.
    explicit SilentPort(const std::string& host = "127.0.0.1", std::uint16_t port = 0)
    {
        const Poco::Net::SocketAddress wanted(host, port);
        if (!Listen(wanted)) {
            const int error = errno;
            ADD_FAILURE() << "cannot listen on " << wanted.toString() << ": " << std::strerror(error);
        }
    }
    // On a given `port` of `host` that another socket may hold already (a connection's local port from the
    // same range, say): none then.
    static std::unique_ptr<SilentPort> IfFree(const std::string& host, std::uint16_t port)
    {
        std::unique_ptr<SilentPort> silent(new SilentPort(Unbound{}));
        if (!silent->Listen(Poco::Net::SocketAddress(host, port)))
            return nullptr;
        return silent;
    }
    ~SilentPort()
    {
        ::close(mFiller);
        ::close(mListener);
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    std::uint16_t Port() const { return mAddress.port(); }

    // Whether a socket sent its SYN to this address and port and waits for the answer: a line of
    // "/proc/net/tcp" (or "tcp6") whose remote end is this one and whose state is SYN_SENT (2).
    bool ConnectInProgress() const
    {
        const bool ipv6 = mAddress.family() == Poco::Net::SocketAddress::IPv6;
        std::ifstream table(ipv6 ? "/proc/net/tcp6" : "/proc/net/tcp");
        // The table writes an address as the 32-bit words of its bytes, in hexadecimal, each as the machine reads it.
        std::string remoteEnd;
        const Poco::Net::IPAddress host = mAddress.host();
        const auto* bytes = static_cast<const unsigned char*>(host.addr());
        for (std::size_t word = 0; word < host.length(); word += 4) {
            std::uint32_t value = 0;
            std::memcpy(&value, bytes + word, sizeof value);
            char text[9];
            std::snprintf(text, sizeof text, "%08X", value);
            remoteEnd += text;
        }
        char port[6];
        std::snprintf(port, sizeof port, "%04X", Port());
        remoteEnd += std::string(":") + port;
        std::string line;
        std::getline(table, line); // the column names
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (state == "02" && remote == remoteEnd)
                return true;
        }
        return false;
    }

private:
    struct Unbound {};
    explicit SilentPort(Unbound) {}

    bool Listen(const Poco::Net::SocketAddress& wanted)
    {
        const int family = wanted.family() == Poco::Net::SocketAddress::IPv6 ? AF_INET6 : AF_INET;
        mListener = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        mFiller = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        if (::bind(mListener, wanted.addr(), wanted.length()) != 0 || ::listen(mListener, 0) != 0
            || ::getsockname(mListener, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
            return false;
        mAddress = Poco::Net::SocketAddress(reinterpret_cast<const sockaddr*>(&bound), length);
        ::connect(mFiller, mAddress.addr(), mAddress.length());
        // Queued, or dropped where there are no SYN cookies: either way the queue is full from then on.
        pollfd queued{mListener, POLLIN, 0};
        ::poll(&queued, 1, 2000);
        return true;
    }

    int mListener = -1;
    int mFiller = -1;
    Poco::Net::SocketAddress mAddress;
};

} // namespace Vantrel::Testing

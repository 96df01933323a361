#pragma once

#include "HttpClient.h"
#include "support/LogTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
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

// A port on 127.0.0.1 whose listener never accepts and whose queue is full, so that the system drops every
// SYN sent to it: a connect there waits for an answer that never comes, as one to a host that drops it does.
// With a backlog of 0 the listener queues one connection at most (made here, where SYN cookies are on; none
// where they are off) and drops every SYN beyond.
class SilentPort {
public:
    SilentPort()
        : mListener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)),
          mFiller(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(mListener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(mListener, 0) != 0
            || ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
        mPort = ntohs(address.sin_port);
        ::connect(mFiller, reinterpret_cast<sockaddr*>(&address), length);
        // Queued, or dropped where there are no SYN cookies: either way the queue is full from then on.
        pollfd queued{mListener, POLLIN, 0};
        ::poll(&queued, 1, 2000);
    }
    ~SilentPort()
    {
        ::close(mFiller);
        ::close(mListener);
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    std::uint16_t Port() const { return mPort; }

    // Whether a socket sent its SYN to the port and waits for the answer: a line of "/proc/net/tcp" whose
    // remote port is this one and whose state is SYN_SENT (2).
    bool ConnectInProgress() const
    {
        std::ifstream table("/proc/net/tcp");
        std::string line;
        std::getline(table, line); // the column names
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const auto colon = remote.find(':');
            if (state == "02" && colon != std::string::npos && std::stoul(remote.substr(colon + 1), nullptr, 16) == mPort)
                return true;
        }
        return false;
    }

private:
    int mListener;
    int mFiller;
    std::uint16_t mPort = 0;
};

} // namespace Vantrel::Testing

#pragma once

#include "HttpClient.h"
#include "support/LogTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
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

} // namespace Vantrel::Testing

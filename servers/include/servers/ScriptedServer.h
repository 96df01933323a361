#pragma once

#include "servers/ScriptedReply.h"

#include <Poco/Net/NameValueCollection.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vantrel::Servers {

struct RecordedRequest {
    std::string method;
    std::string target;                      // as sent, query included
    Poco::Net::NameValueCollection headers; // names compare without regard to case
};

// HTTP/1.1 server on a loopback address (127.0.0.1 unless named) that answers with scripted, possibly
// broken replies and records every request. One request per connection ("Connection: close"). Unscripted
// requests get a 404.
class ScriptedServer {
public:
    // Serves at once on an ephemeral port of `host`, an IPv4 or IPv6 address.
    explicit ScriptedServer(const std::string& host = "127.0.0.1");
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::uint16_t Port() const;
    std::string BaseAddress() const; // "http://127.0.0.1:PORT", "http://[::1]:PORT"

    // Answers every request whose path (the target up to any '?') equals path.
    void AnswerPath(std::string path, ScriptedReply reply);
    // Answers the next request, whatever its path; queued answers come before path answers, in order.
    void AnswerNext(ScriptedReply reply);
    // The next connection gets no HTTP answer: once its client has sent something (a TLS client's hello),
    // `bytes` go back one at a time, each after `byteInterval`, and the connection closes after the last.
    // A TLS record header followed by a record that drips so holds a client in its handshake.
    void DripOnNextConnection(std::string bytes, std::chrono::milliseconds byteInterval);

    std::vector<RecordedRequest> Requests() const;
    // Connections served so far, dripped ones included.
    std::size_t AcceptedConnections() const;

    // Cuts every connection, stalled ones included, and joins all threads; returns well within a second.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace Vantrel::Servers

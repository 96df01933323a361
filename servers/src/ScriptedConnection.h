#pragma once

#include "StopSignal.h"
#include "servers/ScriptedReply.h"

#include <Poco/Net/StreamSocket.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Vantrel::Servers {

// One accepted connection of a ScriptedServer. Every wait on the socket is short and checks the stop
// signal, so that neither a silent client nor a scripted stall can hold up a shutdown.
class ScriptedConnection {
public:
    ScriptedConnection(const Poco::Net::StreamSocket& socket, StopSignal& stop);
    ~ScriptedConnection();
    ScriptedConnection(const ScriptedConnection&) = delete;
    ScriptedConnection& operator=(const ScriptedConnection&) = delete;

    // The request head up to and including its blank line; nullopt when the client hangs up, stays
    // silent too long, sends an oversized head, or the server stops.
    std::optional<std::string> ReadHead();

    // Sends the reply with its scripted delays, pace and early end. Poco::Exception on socket errors.
    void Play(const ScriptedReply& reply);

    // Waits for the client's first bytes, whatever they are, and answers them with `bytes`, one after
    // each `byteInterval`. Poco::Exception on socket errors.
    void DripAfterFirstBytes(std::string_view bytes, std::chrono::milliseconds byteInterval);

private:
    // What the client sends until `complete` holds for it, with the limits of ReadHead.
    std::optional<std::string> ReadUntil(const std::function<bool(const std::string&)>& complete);
    bool SendDripping(std::string_view bytes, std::chrono::milliseconds byteInterval);
    bool SendAll(std::string_view bytes);

    Poco::Net::StreamSocket mSocket;
    StopSignal& mStop;
};

} // namespace Vantrel::Servers

#pragma once

#include "NameResolution.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/URI.h>

#include <chrono>
#include <memory>

namespace Vantrel::UpdateManager {

class ReceiveWatch;

// A session over a new connection to the scheme, host and port of `uri`. The host's addresses, as
// `resolve` gives them, are tried in turn until one connects. Each socket is handed to `watch` before its
// connect, which waits `timeout` at most and ends when the watch does, so that the connects, the TLS
// handshake ("https", which verifies the server's certificate against the system's certificate store and
// its host name) and everything received afterwards end when the watch says. `timeout` bounds each send
// and each wait for data. Any other scheme raises Poco::UnknownURISchemeException. The session's requests
// carry no "Host" header of their own: the caller sets it.
std::unique_ptr<Poco::Net::HTTPClientSession> ConnectSession(const Poco::URI& uri, std::chrono::milliseconds timeout,
                                                             ReceiveWatch& watch, const NameResolver& resolve);

} // namespace Vantrel::UpdateManager

#include "HttpSession.h"

#include "ReceiveWatch.h"

#include <Poco/Exception.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

#include <algorithm>

namespace Vantrel::UpdateManager {
namespace {

constexpr const char* kPlainScheme = "http";
constexpr const char* kSecureScheme = "https";

// Verifies the server's certificate chain against the system's store and its name against the host.
// Strict, because the relaxed mode skips the name check for a local host. Made for each connection, so
// that the store is read as it stands when the connection starts.
Poco::Net::Context::Ptr VerifyingClientContext()
{
    Poco::Net::Context::Params params;
    params.verificationMode = Poco::Net::Context::VERIFY_STRICT;
    params.loadDefaultCAs = true;
    Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, params);
    context->enableExtendedCertificateVerification(true);
    return context;
}

Poco::Timespan AsTimespan(std::chrono::microseconds duration)
{
    return Poco::Timespan(duration.count());
}

// The connect's own timeout, cut short by the deadline; at least a moment, so that a deadline that has
// just passed fails the connect as a timeout.
Poco::Timespan ConnectTimeout(std::chrono::milliseconds timeout, const ReceiveWatch& watch)
{
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(watch.Deadline() - ReceiveWatch::Clock::now());
    return AsTimespan(std::max<std::chrono::microseconds>(std::min<std::chrono::microseconds>(left, timeout),
                                                          std::chrono::milliseconds(1)));
}

} // namespace

std::unique_ptr<Poco::Net::HTTPClientSession> ConnectSession(const Poco::URI& uri, std::chrono::milliseconds timeout,
                                                             ReceiveWatch& watch)
{
    const bool secure = uri.getScheme() == kSecureScheme;
    if (!secure && uri.getScheme() != kPlainScheme)
        throw Poco::UnknownURISchemeException(uri.getScheme());
    // The library's session would connect, and shake hands, inside its first send, out of the watch's
    // reach: so the connection is made here and handed to it.
    Poco::Net::StreamSocket socket;
    socket.connect(Poco::Net::SocketAddress(uri.getHost(), uri.getPort()), ConnectTimeout(timeout, watch));
    socket.setReceiveTimeout(AsTimespan(timeout));
    socket.setSendTimeout(AsTimespan(timeout));
    socket.setNoDelay(true);
    watch.Watch(socket.impl()->sockfd());
    std::unique_ptr<Poco::Net::HTTPClientSession> session;
    if (secure)
        session = std::make_unique<Poco::Net::HTTPClientSession>(
            Poco::Net::SecureStreamSocket::attach(socket, uri.getHost(), VerifyingClientContext()));
    else
        session = std::make_unique<Poco::Net::HTTPClientSession>(socket);
    session->setTimeout(AsTimespan(timeout));
    return session;
}

} // namespace Vantrel::UpdateManager

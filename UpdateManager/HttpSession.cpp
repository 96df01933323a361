#include "HttpSession.h"

#include "CLog.h"
#include "ReceiveWatch.h"

#include <Poco/Exception.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace Vantrel::UpdateManager {
namespace {

constexpr const char* kCategory = "web";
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

// Connects `socket`, already in the watch's hands, so that a stop or the deadline ends a connect in progress.
void Connect(Poco::Net::StreamSocket& socket, const Poco::Net::SocketAddress& address,
             std::chrono::milliseconds timeout, const ReceiveWatch& watch)
{
    socket.setBlocking(false);
    const int error = watch.Connect(socket.impl()->sockfd(), address.addr(), address.length(), timeout);
    socket.setBlocking(true);
    switch (error) {
    case 0:
        return;
    case ETIMEDOUT:
        throw Poco::TimeoutException("connect timed out", address.toString());
    case ECONNREFUSED:
        throw Poco::Net::ConnectionRefusedException(address.toString());
    default:
        throw Poco::Net::NetException(std::strerror(error), address.toString());
    }
}

// A socket connected to one of the host's addresses, tried in the resolver's order: an address that does
// not answer in time, or refuses, passes to the next one. Only the last failure, or the watch's end, is
// raised.
Poco::Net::StreamSocket ConnectToAnyAddress(const Poco::URI& uri, std::chrono::milliseconds timeout,
                                            ReceiveWatch& watch, const NameResolver& resolve)
{
    const std::vector<Poco::Net::IPAddress> addresses = resolve(uri.getHost());
    if (addresses.empty())
        throw Poco::Net::HostNotFoundException(uri.getHost());
    for (std::size_t next = 1;; ++next) {
        const Poco::Net::SocketAddress address(addresses[next - 1], uri.getPort());
        try {
            Poco::Net::StreamSocket socket(address.family());
            watch.Watch(socket.impl()->sockfd());
            Connect(socket, address, timeout, watch);
            return socket;
        } catch (const Poco::Exception& error) {
            if (next == addresses.size() || watch.Ended() != ReceiveWatch::End::None)
                throw;
            CLog::Info(kCategory, "No connection to ", address.toString(), " (", error.displayText(),
                       "): the next address of ", uri.getHost(), " is tried");
        }
    }
}

} // namespace

std::unique_ptr<Poco::Net::HTTPClientSession> ConnectSession(const Poco::URI& uri, std::chrono::milliseconds timeout,
                                                             ReceiveWatch& watch, const NameResolver& resolve)
{
    const bool secure = uri.getScheme() == kSecureScheme;
    if (!secure && uri.getScheme() != kPlainScheme)
        throw Poco::UnknownURISchemeException(uri.getScheme());
    // The library's session would connect, and shake hands, inside its first send, out of the watch's
    // reach, and to one address of the host only: so each socket is handed to the watch before its
    // connect, and the connection made here. The name lookup before it is bounded by the resolver only.
    Poco::Net::StreamSocket socket = ConnectToAnyAddress(uri, timeout, watch, resolve);
    socket.setReceiveTimeout(AsTimespan(timeout));
    socket.setSendTimeout(AsTimespan(timeout));
    socket.setNoDelay(true);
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

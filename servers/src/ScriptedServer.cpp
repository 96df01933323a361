#include "servers/ScriptedServer.h"

#include "ScriptedConnection.h"
#include "StopSignal.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>

#include <atomic>
#include <deque>
#include <exception>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace Vantrel::Servers {
namespace {

// Connections beyond this are closed at once, which keeps a runaway client loop from exhausting threads.
constexpr std::size_t kMaxConnections = 64;
const Poco::Timespan kAcceptPollInterval(50 * Poco::Timespan::MILLISECONDS);

std::optional<RecordedRequest> ParseHead(const std::string& head)
{
    Poco::Net::HTTPRequest request;
    std::istringstream input(head);
    try {
        request.read(input);
    } catch (const Poco::Exception&) {
        return std::nullopt;
    }
    RecordedRequest recorded{request.getMethod(), request.getURI(), {}};
    for (const auto& [name, value] : request)
        recorded.headers.add(name, value);
    return recorded;
}

// Raw bytes that answer a connection's first bytes, in place of an HTTP exchange.
struct Drip {
    std::string bytes;
    std::chrono::milliseconds byteInterval;
};

struct ConnectionThread {
    // Owned here and released only after the join: Poco counts socket references inside its own
    // library, where a release on the connection thread is invisible to race detection.
    Poco::Net::StreamSocket socket;
    std::thread thread;
    std::atomic<bool> finished{false};
};

} // namespace

struct ScriptedServer::Impl {
    explicit Impl(const std::string& host) : listener(Poco::Net::SocketAddress(host, 0)) {}

    Poco::Net::ServerSocket listener;
    std::uint16_t port = listener.address().port();
    StopSignal stopping;

    mutable std::mutex mutex; // guards the script and the record
    std::deque<ScriptedReply> nextReplies;
    std::deque<Drip> nextDrips; // for the next connections, in the order they are accepted
    std::map<std::string, ScriptedReply> pathReplies;
    std::vector<RecordedRequest> requests;
    std::size_t acceptedConnections = 0;

    std::list<ConnectionThread> connections; // the acceptor's alone until it is joined
    std::thread acceptor;

    void Accept();
    void JoinFinishedConnections();
    void Serve(const Poco::Net::StreamSocket& socket, const std::optional<Drip>& drip);
    std::optional<Drip> TakeDrip();
    ScriptedReply RecordAndChooseReply(RecordedRequest request);
};

void ScriptedServer::Impl::Accept()
{
    while (!stopping.Raised()) {
        JoinFinishedConnections();
        try {
            if (!listener.poll(kAcceptPollInterval, Poco::Net::Socket::SELECT_READ))
                continue;
            Poco::Net::StreamSocket socket = listener.acceptConnection();
            if (connections.size() >= kMaxConnections)
                continue; // dropping the socket closes it
            auto& connection = connections.emplace_back();
            connection.socket = socket;
            connection.thread = std::thread([this, &connection, drip = TakeDrip()] {
                Serve(connection.socket, drip);
                connection.finished = true;
            });
        } catch (const std::exception&) {
            // A connection that failed while being accepted or started concerns only its client.
        }
    }
}

void ScriptedServer::Impl::JoinFinishedConnections()
{
    connections.remove_if([](ConnectionThread& connection) {
        if (!connection.finished)
            return false;
        connection.thread.join();
        return true;
    });
}

// Once for each connection accepted: counts it and takes the drip scripted for it, if any.
std::optional<Drip> ScriptedServer::Impl::TakeDrip()
{
    std::lock_guard lock(mutex);
    ++acceptedConnections;
    if (nextDrips.empty())
        return std::nullopt;
    Drip drip = std::move(nextDrips.front());
    nextDrips.pop_front();
    return drip;
}

void ScriptedServer::Impl::Serve(const Poco::Net::StreamSocket& socket, const std::optional<Drip>& drip)
{
    ScriptedConnection connection(socket, stopping);
    try {
        if (drip) {
            connection.DripAfterFirstBytes(drip->bytes, drip->byteInterval);
            return;
        }
        const auto head = connection.ReadHead();
        if (!head)
            return;
        auto request = ParseHead(*head);
        connection.Play(request ? RecordAndChooseReply(std::move(*request))
                                : ScriptedReply::WithStatus(400, "malformed request"));
    } catch (const Poco::Exception&) {
        // The client hung up or reset the connection; there is nobody left to answer.
    }
}

ScriptedReply ScriptedServer::Impl::RecordAndChooseReply(RecordedRequest request)
{
    std::lock_guard lock(mutex);
    const std::string path = request.target.substr(0, request.target.find('?'));
    requests.push_back(std::move(request));
    if (!nextReplies.empty()) {
        ScriptedReply reply = std::move(nextReplies.front());
        nextReplies.pop_front();
        return reply;
    }
    if (const auto scripted = pathReplies.find(path); scripted != pathReplies.end())
        return scripted->second;
    return ScriptedReply::WithStatus(404, "no reply scripted for " + path);
}

ScriptedServer::ScriptedServer(const std::string& host) : mImpl(std::make_unique<Impl>(host))
{
    mImpl->acceptor = std::thread([impl = mImpl.get()] { impl->Accept(); });
}

ScriptedServer::~ScriptedServer()
{
    Stop();
}

std::uint16_t ScriptedServer::Port() const
{
    return mImpl->port;
}

std::string ScriptedServer::BaseAddress() const
{
    return "http://" + mImpl->listener.address().toString();
}

void ScriptedServer::AnswerPath(std::string path, ScriptedReply reply)
{
    std::lock_guard lock(mImpl->mutex);
    mImpl->pathReplies.insert_or_assign(std::move(path), std::move(reply));
}

void ScriptedServer::AnswerNext(ScriptedReply reply)
{
    std::lock_guard lock(mImpl->mutex);
    mImpl->nextReplies.push_back(std::move(reply));
}

void ScriptedServer::DripOnNextConnection(std::string bytes, std::chrono::milliseconds byteInterval)
{
    std::lock_guard lock(mImpl->mutex);
    mImpl->nextDrips.push_back({std::move(bytes), byteInterval});
}

std::vector<RecordedRequest> ScriptedServer::Requests() const
{
    std::lock_guard lock(mImpl->mutex);
    return mImpl->requests;
}

std::size_t ScriptedServer::AcceptedConnections() const
{
    std::lock_guard lock(mImpl->mutex);
    return mImpl->acceptedConnections;
}

void ScriptedServer::Stop()
{
    if (!mImpl->acceptor.joinable())
        return;
    mImpl->stopping.Raise();
    mImpl->acceptor.join();
    for (auto& connection : mImpl->connections) {
        if (connection.thread.joinable())
            connection.thread.join();
    }
    mImpl->connections.clear();
    mImpl->listener.close();
}

} // namespace Vantrel::Servers

#include "servers/ResourcesServer.h"

#include "ResourcesRequestHandler.h"
#include "ResourcesServerState.h"

#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/ThreadPool.h>
#include <Poco/Timespan.h>

#include <stdexcept>

namespace Vantrel::Servers {

// Enough threads for a benchmark's parallel downloads; each connection holds one.
constexpr int kMaxConnections = 32;

struct ResourcesServer::Impl {
    ResourcesServerState state;
    // A pool of our own, so that Stop can wait for exactly this server's connections.
    Poco::ThreadPool threads{2, kMaxConnections + 1};
    std::unique_ptr<Poco::Net::HTTPServer> server;
    std::uint16_t port = 0;
    bool stopped = false;
};

ResourcesServer::ResourcesServer(std::filesystem::path releasesFolder, std::uint16_t port)
    : mImpl(std::make_unique<Impl>())
{
    if (!std::filesystem::is_directory(releasesFolder))
        throw std::invalid_argument("not a folder: " + releasesFolder.string());

    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", port));
    mImpl->state.releasesFolder = std::move(releasesFolder);
    mImpl->port = socket.address().port();
    mImpl->state.baseAddress = "http://127.0.0.1:" + std::to_string(mImpl->port);

    Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(kMaxConnections);
    // A connection thread that finishes a request just as the server stops can miss Poco's wake-up and
    // wait out its idle time before it ends; Stop waits for it, so the idle time is kept short.
    params->setThreadIdleTime(Poco::Timespan(0, 100'000));
    mImpl->server = std::make_unique<Poco::Net::HTTPServer>(
        new ResourcesRequestHandlerFactory(mImpl->state), mImpl->threads, socket, params);
    mImpl->server->start();
}

ResourcesServer::~ResourcesServer()
{
    Stop();
}

std::uint16_t ResourcesServer::Port() const
{
    return mImpl->port;
}

std::string ResourcesServer::BaseAddress() const
{
    return mImpl->state.baseAddress;
}

void ResourcesServer::SetThrottle(std::uint64_t bytesPerSecond)
{
    mImpl->state.throttleBytesPerSecond = bytesPerSecond;
}

void ResourcesServer::CutNextDownloads(std::uint64_t bytes, int count)
{
    mImpl->state.cutAfterBytes = bytes;
    mImpl->state.downloadsToCut = count;
}

ResourcesServerCounters ResourcesServer::Counters() const
{
    return {mImpl->state.requests.load(), mImpl->state.bytesSent.load()};
}

void ResourcesServer::ResetCounters()
{
    mImpl->state.requests = 0;
    mImpl->state.bytesSent = 0;
}

void ResourcesServer::Stop()
{
    if (mImpl->stopped)
        return;
    mImpl->stopped = true;
    mImpl->state.stopping.Raise();
    mImpl->server->stopAll(true);
    mImpl->threads.joinAll();
}

} // namespace Vantrel::Servers

#if defined(__SANITIZE_THREAD__)
// Stop delivers Poco's stop event to every connection while the connections it cuts end and unsubscribe
// from it. Poco counts the event's delegates in its own library, built without ThreadSanitizer, so the
// hand-over of a delegate's last reference is not seen and its destruction looks like a race with the
// connection's unsubscribing. Only that destructor is named: every other report stays.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    return "race:Poco::Delegate<Poco::Net::HTTPServerConnection, bool const, false>::~Delegate\n";
}
#endif

#include "FileDownload.h"

#include "ByteRange.h"
#include "Pacer.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/StreamSocket.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Vantrel::Servers {
namespace {

// Large pieces, so that the server is not what limits a client on loopback.
constexpr std::size_t kLargestPiece = 1024 * 1024;

// Sends all of a piece; false once the client has hung up.
bool SendAll(Poco::Net::StreamSocket& socket, const char* bytes, std::size_t size)
{
    try {
        while (size > 0) {
            const int sent = socket.sendBytes(bytes, static_cast<int>(size));
            if (sent <= 0)
                return false;
            bytes += sent;
            size -= static_cast<std::size_t>(sent);
        }
    } catch (const Poco::Exception&) {
        return false;
    }
    return true;
}

// The body goes straight to the socket: the response stream would cut it into pieces of its own small
// buffer's size.
void StreamFile(std::ifstream& input, std::uint64_t length, Poco::Net::StreamSocket& socket, ResourcesServerState& state)
{
    Pacer pacer(state.throttleBytesPerSecond.load(), state.stopping);
    std::vector<char> buffer(pacer.PieceSize(kLargestPiece));
    while (length > 0) {
        const auto piece = static_cast<std::streamsize>(std::min<std::uint64_t>(length, buffer.size()));
        if (!input.read(buffer.data(), piece))
            return; // the file shrank under us; the client sees a short body
        // Counted before it goes out, so that a client that has the bytes sees them counted.
        state.bytesSent += static_cast<std::uint64_t>(piece);
        if (!SendAll(socket, buffer.data(), static_cast<std::size_t>(piece)))
            return; // the client hung up
        length -= static_cast<std::uint64_t>(piece);
        if (!pacer.Pace(static_cast<std::size_t>(piece)))
            return;
    }
}

// Takes one of the cuts asked for, if any is left: how many body bytes this download may send.
std::uint64_t BodyLimit(std::uint64_t length, ResourcesServerState& state)
{
    int left = state.downloadsToCut.load();
    while (left > 0) {
        if (state.downloadsToCut.compare_exchange_weak(left, left - 1))
            return std::min(length, state.cutAfterBytes.load());
    }
    return length;
}

} // namespace

void ServeFileDownload(const std::filesystem::path& file, Poco::Net::HTTPServerRequest& request,
                       Poco::Net::HTTPServerResponse& response, ResourcesServerState& state)
{
    using Poco::Net::HTTPResponse;

    std::ifstream input(file, std::ios::binary);
    if (!input)
        throw std::runtime_error("cannot read " + file.string());
    const std::uint64_t size = std::filesystem::file_size(file);
    const auto rangeStart = ParseRangeStart(request.get("Range", ""));
    response.set("Accept-Ranges", "bytes");

    if (rangeStart && *rangeStart >= size) {
        response.setStatusAndReason(HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE);
        response.set("Content-Range", "bytes */" + std::to_string(size));
        response.setContentLength64(0);
        response.send();
        return;
    }

    const std::uint64_t first = rangeStart.value_or(0);
    if (rangeStart) {
        response.setStatusAndReason(HTTPResponse::HTTP_PARTIAL_CONTENT);
        response.set("Content-Range",
                     "bytes " + std::to_string(first) + "-" + std::to_string(size - 1) + "/" + std::to_string(size));
    }
    response.setContentType("application/octet-stream");
    response.setContentLength64(static_cast<Poco::Int64>(size - first));
    input.seekg(static_cast<std::streamoff>(first));
    const std::uint64_t limit = BodyLimit(size - first, state);
    response.setKeepAlive(limit == size - first);
    response.send().flush(); // the header
    Poco::Net::StreamSocket& socket = static_cast<Poco::Net::HTTPServerRequestImpl&>(request).socket();
    StreamFile(input, limit, socket, state);
    if (limit < size - first)
        socket.shutdown();
}

} // namespace Vantrel::Servers

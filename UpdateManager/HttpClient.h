#pragma once

#include "NameResolution.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace Poco {
class URI;
namespace Net {
class HTTPClientSession;
class HTTPInputStream;
class HTTPRequest;
class HTTPResponse;
} // namespace Net
} // namespace Poco

namespace Vantrel::UpdateManager {

class ChunkedBody;
class ReceiveWatch;

// Outcome of the client's last transfer.
enum class TransferState : int32_t {
    Started = 0,          // Open began; stays while the body is read
    Finished = 1,         // the body was read to its end: its announced length, its last chunk, or its close
    BadResponse = 3,      // an unreadable answer, or a body that failed after its expected end
    Incomplete = 4,       // the body failed before its end (a receive error or timeout, a chunk cut short)
    ConnectionFailed = 5, // no answer: connect, send or header receive failed
};

// What the client allows a server before it gives up on it.
struct HttpLimits {
    // Each connect, each send and each wait for data.
    std::chrono::milliseconds timeout = std::chrono::seconds(10);
    // A connection that brings on fewer than minimumBytes over rateWindow is cut off, as a stalled one is: a
    // server that trickles a byte now and then, or sends framing that never becomes body, would otherwise
    // hold the client for as long as it likes (ReceiveWatch says what a window counts, and which window it
    // does not judge: one in which the caller held the reader). The first window starts before the connect
    // and takes in the connect, the TLS handshake, the request and the header, which must all be done by its
    // end.
    int64_t minimumBytes = 1024;
    std::chrono::milliseconds rateWindow = std::chrono::seconds(30);
    // GetJson: the whole query, connect to last byte, and the largest answer it takes.
    std::chrono::milliseconds answerDeadline = std::chrono::seconds(60);
    std::size_t largestAnswer = 1024 * 1024;
};

// One HTTP GET at a time, its body handed to the caller chunk by chunk. A body can be resumed from a
// byte offset ("Range"), and user information in the address is sent as Basic authentication.
// "http" addresses are fetched as they stand, "https" ones over a verified TLS connection.
//
// One thread drives a client: SetResumeOffset, Open, IsOk, then ReadChunk while HasMore answers true,
// then GetState. Position, progress and total size may be read, and Interrupt called, from any thread.
class HttpClient {
public:
    static constexpr std::size_t kChunkSize = 256 * 1024;
    static constexpr std::chrono::milliseconds kDefaultTimeout = std::chrono::seconds(10);

    // The timeout bounds each connect, each send and each wait for data.
    explicit HttpClient(std::chrono::milliseconds timeout = kDefaultTimeout);
    explicit HttpClient(const HttpLimits& limits);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The byte offset that the next Open asks for; 0 asks for the whole body.
    HttpClient& SetResumeOffset(int64_t offset);
    // Sends the GET and reads the response header. Failures show in IsOk and GetState, except an address
    // that is not a URI: that raises Poco::SyntaxException before anything is sent.
    HttpClient& Open(const std::string& url);
    // Whether the status of the last response was accepted (200, 201, 202, 206, 302, or a 416 saying
    // that the resume offset is already the whole size).
    bool IsOk() const;
    // Whether ReadChunk may deliver more of the body; settles the state when it answers false.
    bool HasMore();
    // Reads up to kChunkSize bytes of the body; returns as soon as some bytes have come and no more are
    // on their way for a moment, so that the caller hears from the transfer several times a second. The
    // bytes stay valid until the next call. Empty when nothing more came.
    std::string_view ReadChunk();

    // Where the body started in the file (a part's first byte, else the resume offset) plus the body bytes
    // read so far.
    int64_t GetPosition() const;
    // Position over total size, 0 while the total is unknown.
    double GetProgress() const;
    TransferState GetState() const;
    // The whole size: resume offset plus the body length that the last response announced, or the total
    // that a 206 answer's "Content-Range" gives; -1 while it is unknown.
    int64_t GetTotalSize() const;
    // HTTP status of the last response; 0 when there is none.
    int GetStatus() const;
    // The first byte that a 206 answer's "Content-Range" says its body starts at; -1 for any other answer.
    int64_t GetRangeStart() const;

    // Any thread: ends the request in progress at once, a connect that waits included, however its server
    // drips (Open fails as a failed connection, a body ends Incomplete), and fails every request opened until
    // ClearInterrupt.
    void Interrupt();
    void ClearInterrupt();

    // Test seam: the addresses that host names stand for, in place of the system's resolver.
    void SetNameResolver(NameResolver resolve);

    // The whole body of a GET, parsed as JSON into `out`. False, with a log line on "web", for an
    // address that is not a URI, a body that is not JSON (or nested too deeply), a body larger than the
    // limit, a query that overran its deadline or a transfer that did not finish; false without one for
    // a refused status or a failed connection (GetState tells which).
    bool GetJson(const std::string& url, boost::property_tree::ptree& out);

private:
    using Clock = std::chrono::steady_clock;

    HttpClient& OpenUntil(const std::string& url, Clock::time_point answerDeadline);
    void SendAndReadHeader(const Poco::URI& uri, Poco::Net::HTTPRequest& request, Clock::time_point answerDeadline);
    void CheckRangeNotSatisfiable(const Poco::Net::HTTPResponse& response);
    void ReadContentRange(const Poco::Net::HTTPResponse& response);
    bool SetContentLength(int64_t length);
    bool FillChunk(std::size_t& filled);
    void StartWatch(Clock::time_point deadline);
    void EndWatch();
    void EndTransfer(TransferState state);
    void CloseConnection();
    void UpdateProgress();
    int64_t BodyStart() const;
    bool ExpectedEndReached() const;
    bool BodyComplete() const;

    const HttpLimits mLimits;
    NameResolver mResolveName;
    std::unique_ptr<Poco::Net::HTTPClientSession> mSession; // made for each request, over a connection of its own
    // A chunked body is read from the connection's bytes as they stand, through a decoder of its own.
    std::unique_ptr<Poco::Net::HTTPInputStream> mWire;
    std::unique_ptr<ChunkedBody> mChunked;
    std::streambuf* mBody = nullptr; // the session's body stream, or the decoder
    // Watches the session's connection from before its connect to the end of its body. Replaced and read
    // by the driving thread; other threads reach it only under the mutex, which guards the flag too.
    std::unique_ptr<ReceiveWatch> mWatch;
    bool mInterrupted = false;
    std::mutex mWatchMutex;
    std::vector<char> mChunk;
    int64_t mRangeStart = -1;
    int64_t mBytesRead = 0;
    std::atomic<double> mProgress{0.0};
    std::atomic<int64_t> mPosition{0};
    TransferState mState = TransferState::Started;
    bool mOk = false;
    int mStatus = 0;
    bool mBodyEnded = false;  // the body's stream reached its end
    bool mBodyBroken = false; // a receive failed, or the watch cut the connection
    std::atomic<int64_t> mContentLength{0};
    std::atomic<int64_t> mTotalSize{0}; // -1 while unknown
    std::atomic<int64_t> mResumeOffset{0};
};

} // namespace Vantrel::UpdateManager

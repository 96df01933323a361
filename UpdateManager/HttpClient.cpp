#include "HttpClient.h"

#include "BoundedJson.h"
#include "CLog.h"
#include "ChunkedBody.h"
#include "HttpAddress.h"
#include "HttpSession.h"
#include "ReceiveWatch.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPBasicCredentials.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPStream.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/URI.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <charconv>
#include <optional>
#include <sstream>
#include <string_view>

namespace Vantrel::UpdateManager {
namespace {

constexpr const char* kCategory = "web";
// How long a chunk that has bytes waits for more before it is handed out.
constexpr auto kChunkPatience = std::chrono::milliseconds(50);

bool IsAcceptedStatus(int status)
{
    // A redirect is not followed: its own body is the content.
    return status == 200 || status == 201 || status == 202 || status == 206 || status == 302;
}

// Poco's exceptions carry their message in displayText; what() holds only their class name.
std::string ExceptionText(const std::exception& error)
{
    if (const auto* pocoError = dynamic_cast<const Poco::Exception*>(&error))
        return pocoError->displayText();
    return error.what();
}

// A size written in decimal digits only ("1000"); none for a sign, letters or a value out of range.
std::optional<int64_t> ParseSize(std::string_view digits)
{
    int64_t size = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
    if (digits.empty() || digits.front() == '-' || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return size;
}

// The target as the address writes it: the URI parser would decode it, turning an encoded "/" in a
// segment into a separator.
std::string RequestTarget(const std::string& address)
{
    const std::string target = RawPathAndQuery(address);
    return target.empty() || target.front() != '/' ? "/" + target : target;
}

// User information "user:password" (or "user" alone) becomes the "Authorization" header.
void AddBasicAuthentication(const Poco::URI& uri, Poco::Net::HTTPRequest& request)
{
    const std::string& userInfo = uri.getUserInfo();
    if (userInfo.empty())
        return;
    const auto colon = userInfo.find(':');
    const std::string user = userInfo.substr(0, colon);
    Poco::Net::HTTPBasicCredentials(user, colon == std::string::npos ? std::string() : userInfo.substr(colon + 1))
        .authenticate(request);
    CLog::Debug(kCategory, "Authenticate with ", user);
}

} // namespace

HttpClient::HttpClient(std::chrono::milliseconds timeout) : HttpClient(HttpLimits{.timeout = timeout})
{
}

HttpClient::HttpClient(const HttpLimits& limits) : mLimits(limits), mResolveName(ResolveName), mChunk(kChunkSize)
{
}

HttpClient::~HttpClient() = default;

HttpClient& HttpClient::SetResumeOffset(int64_t offset)
{
    mResumeOffset = offset;
    return *this;
}

HttpClient& HttpClient::Open(const std::string& url)
{
    return OpenUntil(url, Clock::time_point::max());
}

HttpClient& HttpClient::OpenUntil(const std::string& url, Clock::time_point answerDeadline)
{
    mState = TransferState::Started;
    mProgress = 0.0;
    mBytesRead = 0;
    mBody = nullptr;
    mBodyEnded = false;
    mBodyBroken = false;
    mOk = false;
    mStatus = 0;
    mRangeStart = -1;
    SetContentLength(0);

    const std::string address = WithDefaultScheme(url);
    const Poco::URI uri(address);
    CLog::Debug(kCategory, "Request URI: ", WithoutUserInfo(uri.toString()));
    EndWatch();
    mChunked.reset();
    mWire.reset();
    mSession.reset(); // without keep-alive, every request has a connection of its own
    try {
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, RequestTarget(address),
                                       Poco::Net::HTTPMessage::HTTP_1_1);
        request.setHost(uri.getHost(), uri.getPort());
        AddBasicAuthentication(uri, request);
        if (const int64_t offset = mResumeOffset; offset > 0)
            request.set("Range", "bytes=" + std::to_string(offset) + "-");
        SendAndReadHeader(uri, request, answerDeadline);
    } catch (const std::exception& error) {
        CLog::Error(kCategory, "Error connecting to ", WithoutUserInfo(url), " : ",
                    WithoutCredentialsOf(url, ExceptionText(error)));
        mOk = false;
        mBody = nullptr;
        CloseConnection();
        mState = TransferState::ConnectionFailed;
    }
    return *this;
}

// One watch covers the whole request, from before the connect to the end of the body. Until the header is
// in, its deadline covers the connect, the TLS handshake, the request and the response header, however
// slowly each of their bytes arrives: the end of the first rate window, which starts there too, or the
// answer's deadline when that comes first.
void HttpClient::SendAndReadHeader(const Poco::URI& uri, Poco::Net::HTTPRequest& request,
                                   Clock::time_point answerDeadline)
{
    Poco::Net::HTTPResponse response;
    std::istream* received = nullptr;
    StartWatch(std::min(Clock::now() + mLimits.rateWindow, answerDeadline));
    try {
        mSession = ConnectSession(uri, mLimits.timeout, *mWatch, mResolveName);
        mSession->sendRequest(request);
        received = &mSession->receiveResponse(response);
    } catch (const Poco::Exception&) {
        switch (mWatch->Ended()) {
        case ReceiveWatch::End::None:
            throw;
        case ReceiveWatch::End::Interrupted:
            throw Poco::IOException("interrupted");
        default:
            throw Poco::TimeoutException("no complete response header in time");
        }
    }
    mWatch->SetDeadline(answerDeadline);
    if (!*received) {
        CloseConnection();
        mState = TransferState::ConnectionFailed;
        return;
    }
    if (response.getChunkedTransferEncoding()) {
        mWire = std::make_unique<Poco::Net::HTTPInputStream>(*mSession);
        mChunked = std::make_unique<ChunkedBody>(*mWire->rdbuf());
        mBody = mChunked.get();
    } else {
        mBody = received->rdbuf();
    }
    mStatus = response.getStatus();
    std::ostringstream header;
    response.write(header);
    if (CSingleton<CLog>::GetInstance()->IsLogged(kCategory, kLogDebug))
        CLog::Debug(kCategory, "Response Header: ", header.view());
    mOk = IsAcceptedStatus(mStatus);
    if (!SetContentLength(response.getContentLength64())) {
        CLog::Error(kCategory, "Bad response header: Content-Length: ", response.getContentLength64(),
                    " beyond any size from offset ", static_cast<int64_t>(mResumeOffset));
        EndTransfer(TransferState::BadResponse);
        mOk = false;
        return;
    }
    if (mStatus == Poco::Net::HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE)
        CheckRangeNotSatisfiable(response);
    if (mStatus == Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT)
        ReadContentRange(response);
    mWatch->CountTaken(static_cast<int64_t>(header.view().size()));
    mWatch->SetReaderAway(true);
    UpdateProgress();
}

// The body length and the total it makes with the resume offset; false when the total overflows.
bool HttpClient::SetContentLength(int64_t length)
{
    int64_t total = -1;
    if (length >= 0 && __builtin_add_overflow(static_cast<int64_t>(mResumeOffset), length, &total))
        return false;
    mContentLength = length;
    mTotalSize = total;
    return true;
}

// "bytes FIRST-LAST/TOTAL": the body starts at FIRST, and the whole is TOTAL bytes, whatever the body's
// framing; with a total written "*", the whole ends where the body does, FIRST plus its length. A header
// that cannot be read leaves the range start at -1 and the total as the length made it.
void HttpClient::ReadContentRange(const Poco::Net::HTTPResponse& response)
{
    const std::string_view contentRange = response.get("Content-Range", "");
    constexpr std::string_view kUnit = "bytes ";
    const auto dash = contentRange.find('-');
    if (contentRange.substr(0, kUnit.size()) != kUnit || dash == std::string_view::npos)
        return;
    mRangeStart = ParseSize(contentRange.substr(kUnit.size(), dash - kUnit.size())).value_or(-1);
    const auto slash = contentRange.find('/', dash);
    int64_t total = -1;
    if (const auto whole = slash == std::string_view::npos ? std::nullopt : ParseSize(contentRange.substr(slash + 1)))
        mTotalSize = *whole;
    else if (mRangeStart >= 0 && mContentLength >= 0 && !__builtin_add_overflow(mRangeStart, mContentLength.load(), &total))
        mTotalSize = total;
}

// A 416 answer is a success when its total equals the resume offset: the whole body is already there.
void HttpClient::CheckRangeNotSatisfiable(const Poco::Net::HTTPResponse& response)
{
    const std::string& contentRange = response.get("Content-Range"); // throws when missing
    const auto slash = contentRange.rfind('/');
    if (slash == std::string::npos)
        return;
    const auto total = ParseSize(std::string_view(contentRange).substr(slash + 1));
    if (!total) {
        CLog::Error(kCategory, "Bad response header: Content-Range: ", contentRange);
        mState = TransferState::BadResponse;
        return;
    }
    SetContentLength(*total - mResumeOffset);
    mOk = mContentLength == 0;
}

bool HttpClient::IsOk() const
{
    return mOk;
}

bool HttpClient::HasMore()
{
    if (mBody == nullptr)
        return false;
    if (BodyComplete()) {
        EndTransfer(TransferState::Finished);
        return false;
    }
    // A body that ends before its announced length, or before its last chunk, was cut off (a dropped
    // connection), not finished: the caller keeps what came and resumes. One of no announced length is read
    // until its stream ends.
    if (mBodyEnded) {
        EndTransfer(mContentLength >= 0 || mChunked ? TransferState::Incomplete : TransferState::Finished);
        return false;
    }
    if (!mBodyBroken)
        return true;
    EndTransfer(ExpectedEndReached() ? TransferState::BadResponse : TransferState::Incomplete);
    return false;
}

std::string_view HttpClient::ReadChunk()
{
    if (mBody == nullptr || mBodyBroken)
        return {};
    mWatch->SetReaderAway(false);
    std::size_t filled = 0;
    const bool received = FillChunk(filled);
    if (filled > 0) {
        mBytesRead += static_cast<int64_t>(filled);
        mPosition = BodyStart() + mBytesRead;
        UpdateProgress();
    }
    // A receive error or timeout leaves the connection in an unknown place of the body; so does a cut by
    // the watch, which the body's stream may take for its end.
    if (!received || mWatch->Ended() != ReceiveWatch::End::None) {
        mBodyEnded = false;
        mBodyBroken = true;
        CloseConnection();
    } else {
        mWatch->SetReaderAway(true);
    }
    return {mChunk.data(), filled};
}

// Takes the bytes that the body's buffer holds, one receive at a time, until the chunk is full, the body
// ends, or bytes have come and the next ones keep it waiting. False when a receive failed.
bool HttpClient::FillChunk(std::size_t& filled)
{
    std::streambuf& body = *mBody;
    const auto start = Clock::now();
    try {
        while (filled < mChunk.size()) {
            const std::streamsize available = body.in_avail();
            if (available <= 0) {
                if (filled > 0 && Clock::now() - start >= kChunkPatience)
                    return true;
                if (std::streambuf::traits_type::eq_int_type(body.sgetc(), std::streambuf::traits_type::eof())) {
                    mBodyEnded = true;
                    return true;
                }
                continue;
            }
            const auto wanted = std::min<std::streamsize>(available, static_cast<std::streamsize>(mChunk.size() - filled));
            const std::streamsize taken = body.sgetn(mChunk.data() + filled, wanted);
            mWatch->CountTaken(taken);
            filled += static_cast<std::size_t>(taken);
        }
    } catch (const BadChunkFraming& error) {
        CLog::Error(kCategory, "Bad chunked body: ", error.what());
        return false;
    } catch (const std::exception& error) {
        CLog::Debug(kCategory, "Receive failed: ", ExceptionText(error));
        return false;
    }
    return true;
}

void HttpClient::Interrupt()
{
    std::lock_guard lock(mWatchMutex);
    mInterrupted = true;
    if (mWatch)
        mWatch->Interrupt();
}

void HttpClient::ClearInterrupt()
{
    std::lock_guard lock(mWatchMutex);
    mInterrupted = false;
}

void HttpClient::SetNameResolver(NameResolver resolve)
{
    mResolveName = std::move(resolve);
}

// Windows count from now; the watch of an earlier request, if any, ends. An interrupted client connects
// no more.
void HttpClient::StartWatch(Clock::time_point deadline)
{
    auto watch = std::make_unique<ReceiveWatch>(deadline, MinimumRate{mLimits.minimumBytes, mLimits.rateWindow});
    std::lock_guard lock(mWatchMutex);
    if (mInterrupted)
        throw Poco::IOException("interrupted");
    mWatch.swap(watch);
}

// The watch's duplicate of the descriptor would hold the connection open: it ends with the connection.
void HttpClient::EndWatch()
{
    std::unique_ptr<ReceiveWatch> ended;
    std::lock_guard lock(mWatchMutex);
    ended.swap(mWatch);
}

void HttpClient::EndTransfer(TransferState state)
{
    mBody = nullptr;
    CloseConnection();
    mState = state;
}

void HttpClient::CloseConnection()
{
    if (mSession)
        mSession->reset();
    EndWatch();
}

void HttpClient::UpdateProgress()
{
    const int64_t total = mTotalSize;
    mProgress = total > 0 ? static_cast<double>(mPosition) / static_cast<double>(total) : 0.0;
}

// Where the body's first byte lies in the file: a part's own start, which its total is counted with, else
// the resume offset.
int64_t HttpClient::BodyStart() const
{
    return mRangeStart >= 0 ? mRangeStart : static_cast<int64_t>(mResumeOffset);
}

bool HttpClient::ExpectedEndReached() const
{
    return mContentLength >= 0 && mPosition >= mTotalSize;
}

// The body's announced length read, or its last chunk.
bool HttpClient::BodyComplete() const
{
    const int64_t length = mContentLength;
    return (length >= 0 && mBytesRead >= length) || (mChunked && mChunked->Complete());
}

int64_t HttpClient::GetPosition() const
{
    return mPosition;
}

double HttpClient::GetProgress() const
{
    return mProgress;
}

TransferState HttpClient::GetState() const
{
    return mState;
}

int64_t HttpClient::GetTotalSize() const
{
    return mTotalSize;
}

int HttpClient::GetStatus() const
{
    return mStatus;
}

int64_t HttpClient::GetRangeStart() const
{
    return mRangeStart;
}

bool HttpClient::GetJson(const std::string& url, boost::property_tree::ptree& out)
{
    const auto deadline = Clock::now() + mLimits.answerDeadline;
    try {
        OpenUntil(url, deadline);
    } catch (const Poco::SyntaxException& error) {
        CLog::Error(kCategory, "Invalid address ", WithoutUserInfo(url), " : ",
                    WithoutCredentialsOf(url, ExceptionText(error)));
        return false;
    }
    if (!mOk)
        return false;
    std::string text;
    while (HasMore()) {
        text.append(ReadChunk());
        if (text.size() > mLimits.largestAnswer || mContentLength > static_cast<int64_t>(mLimits.largestAnswer)) {
            CLog::Error(kCategory, "Response larger than ", mLimits.largestAnswer, " bytes: refused");
            EndTransfer(TransferState::BadResponse);
            return false;
        }
        if (Clock::now() > deadline) {
            CLog::Error(kCategory, "No complete response within ", mLimits.answerDeadline.count(), " ms: given up");
            EndTransfer(TransferState::Incomplete);
            return false;
        }
    }
    if (mState != TransferState::Finished)
        return false;
    try {
        ReadBoundedJson(text, out);
    } catch (const boost::property_tree::ptree_error& error) {
        CLog::Error(kCategory, "Invalid json format Response: ", error.what());
        return false;
    } catch (const std::exception&) {
        CLog::Error(kCategory, "Fatal error reading json response.");
        return false;
    }
    return true;
}

} // namespace Vantrel::UpdateManager

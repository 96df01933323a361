#include "DownloaderBackgrounder.h"

#include "CLog.h"
#include "EngineConstants.h"
#include "FileDigest.h"
#include "HttpAddress.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/URI.h>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem/operations.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

namespace Vantrel::UpdateManager {

namespace {

constexpr const char* kCategory = "download";

double Fraction(int64_t part, int64_t whole)
{
    if (whole <= 0 || part <= 0)
        return 0.0;
    return std::min(static_cast<double>(part) / static_cast<double>(whole), 1.0);
}

void LogDownloadError(const DownloadRequest& data, const std::string& reason)
{
    CLog::Error(kCategory, "Error while downloading ", WithoutUserInfo(data.url), " to ", data.file, " : ",
                WithoutCredentialsOf(data.url, reason));
}

// The address to request; one that is not a URI raises Poco::SyntaxException.
std::string NormalizeUrl(const std::string& url)
{
    Poco::URI uri(url);
    if (uri.getScheme().empty())
        uri.setScheme(kDefaultUrlScheme);
    return uri.toString();
}

} // namespace

DownloaderBackgrounder::DownloaderBackgrounder(const std::string& name, std::chrono::milliseconds timeout)
    : DownloaderBackgrounder(name, HttpLimits{.timeout = timeout})
{
}

DownloaderBackgrounder::DownloaderBackgrounder(const std::string& name, const HttpLimits& limits)
    : DownloaderBackgrounder(ActiveDownloader::Create(name), limits)
{
}

DownloaderBackgrounder::DownloaderBackgrounder(std::unique_ptr<ActiveDownloader> worker, const HttpLimits& limits)
    : mHttpClient(limits), mWorker(std::move(worker))
{
}

DownloaderBackgrounder::~DownloaderBackgrounder()
{
    Stop(true);
}

void DownloaderBackgrounder::Download(DownloadRequest request)
{
    if (boost::algorithm::istarts_with(request.url, "ftp")) {
        CLog::Error(kCategory, "Cannot download ", WithoutUserInfo(request.url), ": ftp is not supported");
        std::lock_guard launching(mLaunchMutex);
        ++mLaunched; // a request of its own, which no earlier job's state may hide
        mState = DownloadState::Failed;
        return;
    }
    if (!boost::algorithm::istarts_with(request.url, kDefaultUrlScheme))
        request.url.insert(0, std::string(kDefaultUrlScheme) + "://");
    std::lock_guard launching(mLaunchMutex);
    const JobNumber job = mLaunched + 1;
    mWorker->Send([this, job, data = std::move(request)]() mutable { RunJob(job, data); });
    mLaunched = job;
    mState = DownloadState::Queued;
}

void DownloaderBackgrounder::Stop(bool wait)
{
    {
        std::lock_guard launching(mLaunchMutex);
        mStoppedThrough = mLaunched;
        // A receive that the server keeps waiting would hold the job for as long as the server likes.
        mHttpClient.Interrupt();
    }
    if (wait) {
        // The running job holds the lock until it has ended; a queued one finds the stop as it starts.
        std::lock_guard jobEnded(mDownloadMutex);
    }
}

bool DownloaderBackgrounder::IsFinished() const
{
    const DownloadState state = mState;
    return state != DownloadState::Queued && state != DownloadState::Running;
}

// Whether the job may run. A stop and this test exclude each other, so that a stop either covers the job
// or comes after the client was cleared for it, and then cuts its transfer.
bool DownloaderBackgrounder::Start(JobNumber job)
{
    std::lock_guard launching(mLaunchMutex);
    mCurrentJob = job;
    if (StopRequested())
        return false;
    ClearInterrupt();
    return true;
}

// Only under the launch lock: a stop that came meanwhile would be cleared with the job's earlier stops.
void DownloaderBackgrounder::ClearInterrupt()
{
    if (mInterruptClearProbe)
        mInterruptClearProbe();
    mHttpClient.ClearInterrupt();
}

// The outcome is stored once the file is closed, so that whoever sees it finds every byte on disk.
void DownloaderBackgrounder::RunJob(JobNumber job, DownloadRequest& data)
{
    std::lock_guard running(mDownloadMutex);
    if (!Start(job)) {
        CLog::Info(kCategory, "Download of ", WithoutUserInfo(data.url), " to ", data.file, " stopped before it started");
        SetState(DownloadState::Interrupted);
        return;
    }
    if (mJobStartProbe)
        mJobStartProbe();
    SetState(HttpDownload(data));
}

DownloadState DownloaderBackgrounder::HttpDownload(DownloadRequest& data)
{
    const boost::filesystem::path path(data.file);
    CLog::Info(kCategory, "HttpDownload Start ", WithoutUserInfo(data.url), " -> ", path,
               " (expected size: ", data.size, ", checksum: ", data.checksum);
    try {
        const DownloadState outcome = Transfer(data, path);
        CLog::Info(kCategory, "Download complete (", path, ")");
        return outcome == DownloadState::Running ? Verify(data) : outcome;
    } catch (const Poco::Exception& error) {
        LogDownloadError(data, error.displayText()); // what() holds only the exception's class name
    } catch (const std::exception& error) {
        LogDownloadError(data, error.what());
    } catch (...) {
        LogDownloadError(data, "unknown exception");
    }
    return DownloadState::Failed;
}

// One transfer into the file, which is closed again when this returns. Running means that the body was
// read to its end and the file is ready to be checked.
DownloadState DownloaderBackgrounder::Transfer(DownloadRequest& data, const boost::filesystem::path& path)
{
    const std::string url = NormalizeUrl(data.url);
    SetState(DownloadState::Running);
    // Bytes on disk that the request does not account for cannot be trusted as a prefix.
    if (FileSize(data.file) != data.offset) {
        data.offset = 0;
        boost::filesystem::remove(path);
    }
    mProgress = Fraction(data.offset, data.size);

    FileDescriptor file = OpenRegularFile(data.file, O_WRONLY | O_CREAT | O_APPEND);
    if (!file.IsValid()) {
        CLog::Error(kCategory, "Cannot open ", data.file, " for writing: ", SystemErrorText());
        return DownloadState::Failed;
    }
    mBytesOnDisk = data.offset;
    if (!HashBytesOnDisk(data))
        return StopRequested() ? DownloadState::Interrupted : DownloadState::Failed;
    mHttpClient.SetResumeOffset(data.offset).Open(url);
    // A resumed request answered with anything but the part asked for must not land behind the bytes on
    // disk: a whole body (200, or a part from byte 0) starts the file over, any other part is asked again
    // from byte 0. A 416 confirms that the file is already whole.
    mExpectedTotal = mHttpClient.GetTotalSize();
    const int status = mHttpClient.GetStatus();
    const bool rangeAnswered = status == Poco::Net::HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE ||
                               (status == Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT &&
                                mHttpClient.GetRangeStart() == data.offset);
    if (mHttpClient.IsOk() && data.offset > 0 && !rangeAnswered) {
        const bool wholeBody = status != Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT || mHttpClient.GetRangeStart() == 0;
        CLog::Warning(kCategory, "The server did not send ", WithoutUserInfo(url), " from byte ", data.offset, ": ",
                      data.file, " starts over");
        if (::ftruncate(file.Get(), 0) != 0) {
            CLog::Error(kCategory, "Cannot empty ", data.file, ": ", SystemErrorText());
            return DownloadState::Failed;
        }
        mBytesOnDisk = 0;
        mDigest.Reset();
        // A whole body is the file from its first byte: a part's total is the file's already, a 200's
        // counted the offset that it was not sent from.
        if (!wholeBody)
            mExpectedTotal = mHttpClient.SetResumeOffset(0).Open(url).GetTotalSize();
        else if (status != Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT && mExpectedTotal >= 0)
            mExpectedTotal -= data.offset;
        data.offset = 0;
    }
    if (!mHttpClient.IsOk())
        return mHttpClient.GetState() == TransferState::ConnectionFailed ? DownloadState::Interrupted
                                                                          : DownloadState::Failed;
    if (data.size > 0 && mExpectedTotal > data.size) {
        CLog::Error(kCategory, "The server announces ", mExpectedTotal, " bytes for ", data.file, " while the release has ",
                    data.size);
        return DownloadState::Failed;
    }
    PublishProgress(data.offset);
    const DownloadState outcome = ReadBody(data, file);
    if (!file.Close()) {
        CLog::Error(kCategory, "Cannot write ", data.file, ": ", SystemErrorText());
        return DownloadState::Failed;
    }
    return outcome;
}

// The bytes already on disk go into the digest first, so that the finished file needs no second read.
// False when the file cannot be read or a stop came meanwhile.
bool DownloaderBackgrounder::HashBytesOnDisk(const DownloadRequest& data)
{
    mDigest.Reset();
    if (data.offset == 0)
        return true;
    const FileDescriptor input = OpenRegularFile(data.file, O_RDONLY);
    const bool hashed = input.IsValid() && ForEachBlock(input.Get(), [this](std::string_view block) {
        mDigest.Update(block);
        return !StopRequested();
    }, data.offset);
    if (!hashed && !StopRequested())
        CLog::Error(kCategory, "Cannot read ", data.file, ": ", SystemErrorText());
    return hashed;
}

DownloadState DownloaderBackgrounder::ReadBody(const DownloadRequest& data, FileDescriptor& file)
{
    while (mHttpClient.HasMore()) {
        const std::string_view chunk = mHttpClient.ReadChunk();
        if (chunk.empty())
            return DownloadState::Interrupted;
        if (data.size > 0 && mBytesOnDisk + static_cast<int64_t>(chunk.size()) > data.size) {
            // More than the release holds: nothing the server sends is worth keeping.
            CLog::Error(kCategory, "The server sends more than the ", data.size, " bytes of ", data.file, ": removed");
            file.Close();
            boost::system::error_code ignored;
            boost::filesystem::remove(data.file, ignored);
            return DownloadState::Failed;
        }
        if (!Append(data, file, chunk))
            return DownloadState::Failed;
        PublishProgress(mBytesOnDisk);
        if (StopRequested())
            return DownloadState::Interrupted;
    }
    switch (mHttpClient.GetState()) {
    case TransferState::Incomplete:
        return DownloadState::Interrupted;
    case TransferState::BadResponse:
        return DownloadState::Failed;
    default:
        return DownloadState::Running;
    }
}

bool DownloaderBackgrounder::Append(const DownloadRequest& data, FileDescriptor& file, std::string_view bytes)
{
    if (!WriteAll(file.Get(), bytes)) {
        CLog::Error(kCategory, "Cannot write ", data.file, ": ", SystemErrorText());
        return false;
    }
    mDigest.Update(bytes);
    mBytesOnDisk += static_cast<int64_t>(bytes.size());
    return true;
}

bool DownloaderBackgrounder::StopRequested() const
{
    return mCurrentJob <= mStoppedThrough;
}

// The size is tested against the total that the server announced for this transfer, the checksum is
// that of the bytes this job wrote, after those it found. A file that comes with no checksum is never
// Verified: its installer would run unchecked.
DownloadState DownloaderBackgrounder::Verify(const DownloadRequest& data)
{
    DownloadState result = DownloadState::Verified;
    if (mExpectedTotal > 0) {
        const int64_t size = FileSize(data.file);
        if (size != mExpectedTotal) {
            CLog::Error(kCategory, "The size of ", data.file, " is ", size, " while ", mExpectedTotal, " is expected");
            result = DownloadState::Failed;
        }
    } else {
        CLog::Error(kCategory, "Invalid expected size for ", data.file, " (", mExpectedTotal, ")");
    }

    mChecksum.clear();
    if (data.checksum.empty()) {
        CLog::Warning(kCategory, "No expected checksum for ", data.file, ". Can't verify download.");
        return DownloadState::Failed;
    }
    mChecksum = mDigest.HexDigest();
    CLog::Debug(kCategory, "Checksum : '", mChecksum, "'. Expected: '", data.checksum, "'");
    if (mChecksum != data.checksum) {
        CLog::Error(kCategory, "Bad checksum for ", data.file);
        result = DownloadState::Failed;
    }
    return result;
}

// Only the last launched job shows: one that a later launch has followed leaves the state to that one.
void DownloaderBackgrounder::SetState(DownloadState state)
{
    std::lock_guard launching(mLaunchMutex);
    if (mCurrentJob == mLaunched)
        mState = state;
}

void DownloaderBackgrounder::PublishProgress(int64_t bytesOnDisk)
{
    mProgress = Fraction(bytesOnDisk, mExpectedTotal);
}

} // namespace Vantrel::UpdateManager

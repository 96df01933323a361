#pragma once

#include "ActiveDownloader.h"
#include "HttpClient.h"
#include "BackgroundMd5.h"
#include "ProductModel.h"
#include "RegularFile.h"

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Vantrel::UpdateManager {

// A download's outcome, as the owner polls it. 3 is never set.
enum class DownloadState : int32_t {
    Queued = 0,      // accepted, its job has not started
    Running = 1,     // connecting, transferring or checking
    Interrupted = 2, // stopped or cut off; the partial file stays for a resume
    Verified = 4,    // the whole file is on disk and passed the size and checksum tests
    Failed = 5,      // refused (an "ftp" address too), broken, or failed a test
};

// Downloads one product's installer on a worker thread of its own, resuming from the bytes already on
// disk, then tests the file's size and MD5; the digest is taken as the bytes arrive. State and progress
// are atomics that the owner polls; launches, stops and the state's stores go under the launch lock;
// every other member belongs to the worker thread while a job runs.
class DownloaderBackgrounder {
public:
    // The worker's thread starts at once. The timeout bounds each connect and each wait for data.
    explicit DownloaderBackgrounder(const std::string& name,
                                    std::chrono::milliseconds timeout = HttpClient::kDefaultTimeout);
    DownloaderBackgrounder(const std::string& name, const HttpLimits& limits);
    // Runs its jobs on `worker`, behind whatever was sent to it before.
    DownloaderBackgrounder(std::unique_ptr<ActiveDownloader> worker, const HttpLimits& limits);
    ~DownloaderBackgrounder();
    DownloaderBackgrounder(const DownloaderBackgrounder&) = delete;
    DownloaderBackgrounder& operator=(const DownloaderBackgrounder&) = delete;

    // Queues a job for the request; the state is that of the last request. An "ftp" address, which it
    // cannot fetch, fails at once.
    void Download(DownloadRequest request);
    // Asks every job launched so far to stop: a running one's transfer ends at once, keeping the bytes
    // that came (a check under way goes on); a queued one as it starts, before it touches the file or the
    // network. They end Interrupted; jobs launched later run. With `wait`, returns once the running job
    // has ended, so that from then on none of them touches the file.
    void Stop(bool wait);

    DownloadState GetState() const { return mState.load(); }
    double GetProgress() const { return mProgress.load(); }
    // The MD5 found by the last check; read it only once the state is Verified.
    std::string GetChecksum() const { return mChecksum; }
    bool IsFinished() const;

    // Test seam: called on the worker thread once a job may run, before it touches the file or the
    // network. Set before the first Download.
    void SetJobStartProbe(std::function<void()> probe) { mJobStartProbe = std::move(probe); }
    // Test seam: called on the worker thread as the client's interrupt is cleared for a job that may run,
    // right before it is. Set before the first Download.
    void SetInterruptClearProbe(std::function<void()> probe) { mInterruptClearProbe = std::move(probe); }

private:
    // Requests are numbered from 1 in the order they are launched; the worker runs their jobs in that order.
    using JobNumber = uint64_t;

    void RunJob(JobNumber job, DownloadRequest& data);
    bool Start(JobNumber job);
    void ClearInterrupt();
    DownloadState HttpDownload(DownloadRequest& data);
    DownloadState Transfer(DownloadRequest& data, const boost::filesystem::path& path);
    bool HashBytesOnDisk(const DownloadRequest& data);
    DownloadState ReadBody(const DownloadRequest& data, FileDescriptor& file);
    bool Append(const DownloadRequest& data, FileDescriptor& file, std::string_view bytes);
    bool StopRequested() const;
    DownloadState Verify(const DownloadRequest& data);
    void SetState(DownloadState state);
    void PublishProgress(int64_t bytesOnDisk);

    // A stop covers exactly the jobs launched before it, and the state shows the last launched job.
    std::mutex mLaunchMutex;
    JobNumber mLaunched = 0;
    std::atomic<JobNumber> mStoppedThrough{0}; // every job up to this number is to stop
    JobNumber mCurrentJob = 0;                 // the job the worker runs
    std::atomic<double> mProgress{0.0};
    std::atomic<DownloadState> mState{DownloadState::Queued};
    HttpClient mHttpClient;
    int64_t mExpectedTotal = 0; // resume offset plus the body length announced for the current transfer
    int64_t mBytesOnDisk = 0;   // the file's size as this job wrote it
    BackgroundMd5 mDigest;      // of the file's bytes, those on disk before the transfer first
    std::string mChecksum;
    std::mutex mDownloadMutex; // held by a job for its whole run
    std::function<void()> mJobStartProbe;
    std::function<void()> mInterruptClearProbe;
    // Last, so that it is joined before anything its jobs use goes.
    std::unique_ptr<ActiveDownloader> mWorker;
};

} // namespace Vantrel::UpdateManager

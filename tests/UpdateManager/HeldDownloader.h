#pragma once

#include "ActiveDownloader.h"
#include "DownloaderBackgrounder.h"

#include <future>
#include <memory>

namespace Vantrel::Testing {

// A downloader whose worker thread is held until Release: every download it is given meanwhile stays
// queued, so that a test can act between a launch and the start of its job. It is released at the
// latest when this goes, before the downloader, whose end waits for its worker.
class HeldDownloader {
public:
    explicit HeldDownloader(const UpdateManager::HttpLimits& limits = {})
    {
        auto worker = UpdateManager::ActiveDownloader::Create("held");
        mWorker = worker.get();
        worker->Send([gate = mGate.get_future().share()] { gate.wait(); });
        mDownloader = std::make_shared<UpdateManager::DownloaderBackgrounder>(std::move(worker), limits);
    }
    ~HeldDownloader() { Release(); }
    HeldDownloader(const HeldDownloader&) = delete;
    HeldDownloader& operator=(const HeldDownloader&) = delete;

    void Release()
    {
        if (!mReleased)
            mGate.set_value();
        mReleased = true;
    }

    // Once released: returns when every job sent so far has ended, since the worker runs them in order.
    void WaitForJobsSent()
    {
        auto reached = std::make_shared<std::promise<void>>();
        std::future<void> ended = reached->get_future();
        mWorker->Send([reached] { reached->set_value(); });
        ended.wait();
    }

    UpdateManager::DownloaderBackgrounder* operator->() const { return mDownloader.get(); }
    UpdateManager::DownloaderBackgrounder& operator*() const { return *mDownloader; }
    // For a product record to use in place of its own downloader.
    const std::shared_ptr<UpdateManager::DownloaderBackgrounder>& Shared() const { return mDownloader; }

private:
    std::promise<void> mGate;
    bool mReleased = false;
    UpdateManager::ActiveDownloader* mWorker; // the downloader's
    std::shared_ptr<UpdateManager::DownloaderBackgrounder> mDownloader;
};

} // namespace Vantrel::Testing

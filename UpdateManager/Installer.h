#pragma once

#include "ProductModel.h"

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <cstdint>
#include <string>

namespace Vantrel::UpdateManager {

// One product's installer file: where it comes from and lies, how much of it is on disk, the product's
// update state, and the run of the installer. The update manager owns it; the install thread borrows it
// while the installer runs, so state and progress are atomic.
class Installer {
public:
    Installer() = default;
    Installer(const Installer& other);
    Installer& operator=(const Installer& other);
    virtual ~Installer() = default;

    void Init(const std::string& url, const boost::filesystem::path& path, ProductState state,
              const std::string& localVersion, const std::string& latestVersion);
    void SetUrlAndPath(const std::string& url, const boost::filesystem::path& path);
    // Decides the state from the versions, the installer file and its confirm file.
    void RefreshState(const std::string& localVersion, const std::string& latestVersion);
    // Marks the download complete; computes the checksum when given none. Throws when it cannot write.
    void WriteConfirmFile(const std::string& checksum);
    boost::filesystem::path ConfirmFilePath() const;

    // What the file must still be when it runs: the size and MD5 that the release announced.
    void SetExpectedFile(int64_t size, const std::string& checksum);
    // Runs the installer and waits for it (install thread).
    void Install();
    // Starts the program that `image` holds, named `path` (its first argument and the log's name for it),
    // and waits for it; true when it ran and ended with exit code 0.
    static bool SpawnInstaller(int image, const std::string& path, bool silent);

    bool IsValid() const { return mValid; }
    std::string GetUrl() const { return mUrl; }
    boost::filesystem::path GetPath() const { return mPath; }
    int64_t GetDownloadedSize() const { return mDownloaded; }
    ProductState GetState() const { return mState.load(); }
    void SetState(ProductState state) { mState.store(state); }
    double GetProgress() const { return mProgress.load(); }
    void SetSilent(bool silent) { mSilent = silent; }

private:
    bool RunCheckedCopy() const;

    bool mValid = false;
    std::string mUrl;
    boost::filesystem::path mPath;
    int64_t mDownloaded = 0;
    std::atomic<ProductState> mState{ProductState::Error};
    bool mSilent = false;
    std::atomic<double> mProgress{-1.0};
    int64_t mExpectedSize = 0;
    std::string mExpectedChecksum;
};

} // namespace Vantrel::UpdateManager

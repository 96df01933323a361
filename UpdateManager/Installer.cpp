/*
 * Keeps one product's installer record: where its download comes from and goes, how far the
 * download got, and what state the product is in. RefreshState derives that state from the two
 * versions, the downloaded file and its confirm file, which records the size that a finished
 * download reached. Install checks the file against the release's expected size and checksum,
 * given by SetExpectedFile, and runs exactly the checked copy. The state is atomic so that it can
 * be read while the install thread runs the installer.
 */
#include "Installer.h"

#include "CLog.h"
#include "ConfirmFile.h"
#include "EngineConstants.h"
#include "FileDigest.h"
#include "Version.h"
#include "platform/LastError.h"
#include "platform/Process.h"

#include <boost/filesystem/operations.hpp>

namespace Vantrel::UpdateManager {

namespace fs = boost::filesystem;

namespace {

constexpr const char* kManagerCategory = "update_manager";
constexpr const char* kInstallCategory = "install";

// Whether the path exists; a check that fails counts as absent, with a warning.
bool Exists(const fs::path& path)
{
    boost::system::error_code error;
    // A missing file or a missing parent directory is an ordinary "absent", with no warning; any
    // other error is logged and also treated as absent.
    const bool exists = fs::exists(path, error);
    if (error && error != boost::system::errc::no_such_file_or_directory &&
        error != boost::system::errc::not_a_directory) {
        CLog::Warning(kManagerCategory, "Failed to check file existence. (", error.message(), ")");
        return false;
    }
    return exists;
}

} // namespace

Installer::Installer(const Installer& other)
{
    *this = other;
}

Installer& Installer::operator=(const Installer& other)
{
    // Member by member because the atomic fields cannot be copied: their values are read with load
    // and written with store.
    mValid = other.mValid;
    mUrl = other.mUrl;
    mPath = other.mPath;
    mDownloaded = other.mDownloaded;
    mState.store(other.mState.load());
    mSilent = other.mSilent;
    mProgress.store(other.mProgress.load());
    mExpectedSize = other.mExpectedSize;
    mExpectedChecksum = other.mExpectedChecksum;
    return *this;
}

void Installer::Init(const std::string& url, const fs::path& path, ProductState state, const std::string& localVersion,
                     const std::string& latestVersion)
{
    mUrl = url;
    mPath = path;
    mState.store(state);
    mDownloaded = 0;
    // The record is marked valid only after its state has been worked out.
    RefreshState(localVersion, latestVersion);
    mValid = true;
}

void Installer::SetUrlAndPath(const std::string& url, const fs::path& path)
{
    mUrl = url;
    mPath = path;
}

fs::path Installer::ConfirmFilePath() const
{
    return ConfirmFilePathOf(mPath);
}

void Installer::RefreshState(const std::string& localVersion, const std::string& latestVersion)
{
    mDownloaded = 0;
    // A download in progress keeps its state; only the downloaded count is reset.
    if (mState.load() == ProductState::DownloadInProgress)
        return;

    const uint64_t latest = ParseVersion(latestVersion);
    // A latest version that parses as 0 leaves nothing to compare against, so the state is
    // unknown.
    if (latest == 0) {
        mState.store(ProductState::Unknown);
        return;
    }
    if (ParseVersion(localVersion) >= latest) {
        mState.store(ProductState::UpToDate);
        return;
    }

    const fs::path confirmFile = ConfirmFilePath();
    if (!Exists(mPath)) {
        mState.store(ProductState::UpdateNeeded);
        return;
    }
    if (Exists(confirmFile)) {
        const int64_t size = FileSize(mPath.string());
        int64_t confirmedSize = 0;
        try {
            // A confirm file that cannot be read leaves confirmedSize at 0, which never matches,
            // so the file is removed below.
            confirmedSize = ReadConfirmedSize(confirmFile);
        } catch (const std::exception& error) {
            CLog::Error(kManagerCategory, "Error reading confirm file ", confirmFile.string(), "(", error.what(), ")");
        }
        // The confirm file must agree with the file on disk: for example, a 5000-byte file with a
        // confirmed 5000 is ready to install, but a confirmed 4000 removes the confirm file and
        // resumes the download at 5000. An empty file never counts as finished.
        if (size != 0 && size == confirmedSize) {
            mState.store(ProductState::InstallerAvailable);
            return;
        }
        boost::system::error_code error;
        fs::remove(confirmFile, error);
        if (error)
            CLog::Error(kManagerCategory, "Failed to remove ", confirmFile.string(), "(", error.message(), ")");
    }
    // Whatever is on disk counts as a partial download, so the next transfer resumes from its
    // size.
    mDownloaded = FileSize(mPath.string());
    mState.store(ProductState::DownloadPaused);
}

void Installer::WriteConfirmFile(const std::string& checksum)
{
    const std::string path = mPath.string();
    // With no checksum given, the file's own MD5 is computed and stored.
    UpdateManager::WriteConfirmFile(ConfirmFilePath(), FileSize(path), checksum.empty() ? FileMd5Hex(path) : checksum);
}

void Installer::SetExpectedFile(int64_t size, const std::string& checksum)
{
    mExpectedSize = size;
    mExpectedChecksum = checksum;
}

// The confirm file alone is no proof: anyone who can write the download folder can write one, and the
// file may change or be replaced between a check and the start. So the installer is copied into sealed
// memory and hashed there, and exactly the copy that matched the release runs, started from there.
bool Installer::RunCheckedCopy() const
{
    const std::string path = mPath.string();
    const auto refuse = [&path](const std::string& difference) {
        CLog::Error(kInstallCategory, "Installer ", path, " does not match its release (", difference, "): not run");
        return false;
    };
    // The checks run in order: no checksum, wrong size, a copy that could not be made, then a
    // checksum mismatch. Only a copy that passes all four is started.
    if (mExpectedChecksum.empty())
        return refuse("the release has no checksum");
    const SealedCopy copy = SealedCopyWithMd5(path, mExpectedSize);
    if (copy.sizeDiffers)
        return refuse(copy.failure);
    if (!copy.image.IsValid()) {
        CLog::Error(kInstallCategory, "Can't copy installer ", path, ": ", copy.failure, ": not run");
        return false;
    }
    if (copy.md5 != mExpectedChecksum)
        return refuse("checksum " + copy.md5 + ", expected " + mExpectedChecksum);
    return SpawnInstaller(copy.image.Get(), path, mSilent);
}

void Installer::Install()
{
    CLog::Info(kInstallCategory, "Run ", mPath);
    // Progress is set to -1 before the run starts.
    mProgress.store(-1.0);
    try {
        // A file that has gone since the state was worked out sends the record back to needing a
        // download.
        if (!fs::exists(mPath)) {
            CLog::Error(kInstallCategory, mPath, " does not exist");
            mState.store(ProductState::UpdateNeeded);
            return;
        }
        const bool succeeded = RunCheckedCopy();
        mState.store(succeeded ? ProductState::InstallComplete : ProductState::Error);
    } catch (const fs::filesystem_error& error) {
        // A filesystem error is logged and leaves the state as it was; any other exception reaches
        // the caller, such as RunGuarded.
        CLog::Error(kInstallCategory, "Failed to run installer: ", error.what());
    }
}

bool Installer::SpawnInstaller(int image, const std::string& path, bool silent)
{
    CLog::Info(kInstallCategory, "Open", silent ? " silent" : "", " installer ", path);
    // The program gets its own path as its first argument, unquoted: quotes belong to a command line.
    std::vector<std::string> arguments{path};
    if (silent)
        arguments.emplace_back("/SILENT");
    const Platform::ProgramRun run = Platform::RunImageAndWait(image, arguments);
    // Only the first reason that applies is logged.
    if (run.startError != 0)
        CLog::Error(kInstallCategory, "Failed to start installer ", path, ": ",
                    Platform::SystemErrorText(static_cast<uint32_t>(run.startError)));
    else if (run.endUnknown)
        CLog::Error(kInstallCategory, "Installer ", path, " ended, but how could not be read");
    else if (run.signal != 0)
        CLog::Error(kInstallCategory, "Installer ", path, " ended by signal ", run.signal);
    else if (run.exitCode != 0)
        CLog::Error(kInstallCategory, "Installer ", path, " ended with exit code ", run.exitCode);
    // The run succeeds only when the installer started and its exit code is 0.
    return run.startError == 0 && run.exitCode == 0;
}

} // namespace Vantrel::UpdateManager

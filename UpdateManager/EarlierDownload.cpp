#include "EarlierDownload.h"

#include "CLog.h"
#include "ConfirmFile.h"
#include "RegularFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

namespace Vantrel::UpdateManager {
namespace {

constexpr const char* kCategory = "update_manager";

bool IsRegularFile(const boost::filesystem::path& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Moves `from` to `to` unless `to` exists; false when nothing moved.
bool MoveWithoutReplacing(const boost::filesystem::path& from, const boost::filesystem::path& to)
{
    if (!IsRegularFile(from))
        return false;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        CLog::Info(kCategory, "Download ", from.string(), " moved to ", to.string());
        return true;
    }
    if (errno != EEXIST && errno != ENOENT)
        CLog::Warning(kCategory, "Cannot move ", from.string(), " to ", to.string(), ": ", SystemErrorText());
    return false;
}

} // namespace

void AdoptEarlierDownload(const boost::filesystem::path& sharedFolder, const boost::filesystem::path& installer)
{
    if (installer.empty() || installer.parent_path() == sharedFolder)
        return;
    if (MoveWithoutReplacing(sharedFolder / installer.filename(), installer)) {
        const boost::filesystem::path confirmFile = ConfirmFilePathOf(installer);
        MoveWithoutReplacing(sharedFolder / confirmFile.filename(), confirmFile);
    }
}

} // namespace Vantrel::UpdateManager

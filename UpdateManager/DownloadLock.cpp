#include "DownloadLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

namespace Vantrel::UpdateManager {

namespace {

// A file name for any text: letters, digits, "-", "_" and "." stay, every other byte becomes "%XX".
std::string FileNameFor(const std::string& text)
{
    std::string name;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.') {
            name += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            name += escaped;
        }
    }
    return name;
}

} // namespace

DownloadLock::DownloadLock(const boost::filesystem::path& folder, const ProductKey& key)
{
    const boost::filesystem::path path = folder / (FileNameFor(key.second) + "_" + FileNameFor(key.first) + ".lock");
    FileDescriptor file = OpenRegularFile(path.string(), O_RDWR | O_CREAT);
    if (!file.IsValid())
        return;
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
        mBusy = errno == EWOULDBLOCK;
        return;
    }
    mFile = std::move(file);
}

} // namespace Vantrel::UpdateManager

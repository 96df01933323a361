#include "FileDigest.h"

#include "Md5.h"
#include "RegularFile.h"

#include <boost/filesystem/operations.hpp>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Vantrel::UpdateManager {
namespace {

// Executable where the system lets a memory file be marked so (MFD_EXEC); older systems know no such
// mark and make every memory file executable.
FileDescriptor MakeExecutableMemoryFile(const std::string& name)
{
    constexpr unsigned kExecutable = 0x0010U; // MFD_EXEC
    constexpr unsigned kFlags = MFD_CLOEXEC | MFD_ALLOW_SEALING;
    const std::string label = boost::filesystem::path(name).filename().string();
    const int fd = ::memfd_create(label.c_str(), kFlags | kExecutable);
    return FileDescriptor(fd >= 0 || errno != EINVAL ? fd : ::memfd_create(label.c_str(), kFlags));
}

} // namespace

std::string FileMd5Hex(const std::string& path)
{
    const FileDescriptor input = OpenRegularFile(path, O_RDONLY);
    if (!input.IsValid())
        return {};
    Md5 md5;
    const bool read = ForEachBlock(input.Get(), [&md5](std::string_view block) {
        md5.Update(block);
        return true;
    });
    return read ? md5.HexDigest() : std::string();
}

std::optional<SealedCopy> SealedCopyWithMd5(const std::string& source)
{
    const FileDescriptor input = OpenRegularFile(source, O_RDONLY);
    if (!input.IsValid())
        return std::nullopt;
    const FileDescriptor output = MakeExecutableMemoryFile(source);
    if (!output.IsValid())
        return std::nullopt;
    Md5 md5;
    const bool copied = ForEachBlock(input.Get(), [&](std::string_view block) {
        md5.Update(block);
        return WriteAll(output.Get(), block);
    });
    constexpr int kSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
    struct stat status {};
    if (!copied || ::fcntl(output.Get(), F_ADD_SEALS, kSeals) != 0 || ::fstat(output.Get(), &status) != 0)
        return std::nullopt;
    // A program cannot start from a file that is open for writing: the copy is handed on read-only.
    const std::string self = "/proc/self/fd/" + std::to_string(output.Get());
    FileDescriptor image(::open(self.c_str(), O_RDONLY | O_CLOEXEC));
    if (!image.IsValid())
        return std::nullopt;
    return SealedCopy{std::move(image), md5.HexDigest(), static_cast<int64_t>(status.st_size)};
}

int64_t FileSize(const std::string& path)
{
    boost::system::error_code error;
    const auto size = boost::filesystem::file_size(path, error);
    return error ? 0 : static_cast<int64_t>(size);
}

} // namespace Vantrel::UpdateManager

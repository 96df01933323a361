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

// The size of the open file; -1 (errno set) when the system cannot tell.
int64_t SizeOf(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 ? static_cast<int64_t>(status.st_size) : -1;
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

SealedCopy SealedCopyWithMd5(const std::string& source, int64_t expectedSize, const std::string& procRoot)
{
    SealedCopy copy;
    const auto failed = [&copy](std::string why) {
        copy.image = FileDescriptor();
        copy.failure = std::move(why);
        return std::move(copy);
    };
    const auto sizeDiffers = [&](const std::string& size) {
        copy.sizeDiffers = true;
        return failed("size " + size + ", expected " + std::to_string(expectedSize));
    };
    const FileDescriptor input = OpenRegularFile(source, O_RDONLY);
    if (!input.IsValid())
        return failed(SystemErrorText());
    const int64_t sourceSize = SizeOf(input.Get());
    if (sourceSize < 0)
        return failed(SystemErrorText());
    if (sourceSize != expectedSize)
        return sizeDiffers(std::to_string(sourceSize));
    const FileDescriptor output = MakeExecutableMemoryFile(source);
    if (!output.IsValid())
        return failed("no memory file: " + SystemErrorText());
    // A program cannot start from a file that is open for writing: the copy is handed on through a
    // read-only descriptor, opened before the copy so that a system without /proc refuses at once.
    const std::string reopen = procRoot + "/self/fd/" + std::to_string(output.Get());
    copy.image = FileDescriptor(::open(reopen.c_str(), O_RDONLY | O_CLOEXEC));
    if (!copy.image.IsValid())
        return failed(procRoot + " is not mounted or not usable (" + SystemErrorText() + ")");
    // The source may change while it is copied: exactly the expected bytes are copied, and one more read
    // tells whether there are more.
    bool written = true;
    const bool whole = ForEachBlock(input.Get(), [&](std::string_view block) {
        written = WriteAll(output.Get(), block);
        return written;
    }, expectedSize);
    if (!written)
        return failed(SystemErrorText());
    if (!whole) {
        const int64_t nowSize = SizeOf(input.Get());
        return nowSize >= 0 && nowSize != expectedSize ? sizeDiffers(std::to_string(nowSize)) : failed(SystemErrorText());
    }
    char beyond = 0;
    const ssize_t more = ::read(input.Get(), &beyond, 1);
    if (more != 0)
        return more > 0 ? sizeDiffers("above " + std::to_string(expectedSize)) : failed(SystemErrorText());
    // Any program of the user can write into the copy through /proc until it is sealed (and a writable
    // mapping of it makes the seal fail): so only the sealed bytes are hashed.
    constexpr int kSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
    if (::fcntl(output.Get(), F_ADD_SEALS, kSeals) != 0)
        return failed("can't seal the copy (" + SystemErrorText() + ")");
    Md5 md5;
    const bool hashed = ForEachBlock(copy.image.Get(), [&](std::string_view block) {
        md5.Update(block);
        copy.size += static_cast<int64_t>(block.size());
        return true;
    });
    if (!hashed || ::lseek(copy.image.Get(), 0, SEEK_SET) != 0)
        return failed(SystemErrorText());
    // Resized through /proc before its seal.
    if (copy.size != expectedSize)
        return sizeDiffers(std::to_string(copy.size));
    copy.md5 = md5.HexDigest();
    return copy;
}

int64_t FileSize(const std::string& path)
{
    boost::system::error_code error;
    const auto size = boost::filesystem::file_size(path, error);
    return error ? 0 : static_cast<int64_t>(size);
}

} // namespace Vantrel::UpdateManager

#include "FileDigest.h"

#include "Md5.h"
#include "RegularFile.h"

#include <boost/filesystem/operations.hpp>

#include <fcntl.h>
#include <sys/mman.h>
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

SealedCopy SealedCopyWithMd5(const std::string& source, const std::string& procRoot)
{
    SealedCopy copy;
    const auto failed = [&copy](std::string why) {
        copy.image = FileDescriptor();
        copy.failure = std::move(why);
        return std::move(copy);
    };
    const FileDescriptor input = OpenRegularFile(source, O_RDONLY);
    if (!input.IsValid())
        return failed(SystemErrorText());
    const FileDescriptor output = MakeExecutableMemoryFile(source);
    if (!output.IsValid())
        return failed("no memory file: " + SystemErrorText());
    // A program cannot start from a file that is open for writing: the copy is handed on through a
    // read-only descriptor, opened before the copy so that a system without /proc refuses at once.
    const std::string reopen = procRoot + "/self/fd/" + std::to_string(output.Get());
    copy.image = FileDescriptor(::open(reopen.c_str(), O_RDONLY | O_CLOEXEC));
    if (!copy.image.IsValid())
        return failed(procRoot + " is not mounted or not usable (" + SystemErrorText() + ")");
    if (!ForEachBlock(input.Get(), [&output](std::string_view block) { return WriteAll(output.Get(), block); }))
        return failed(SystemErrorText());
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

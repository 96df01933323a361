#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace Vantrel::UpdateManager {

// An open descriptor, closed when the object goes. Invalid (-1) when the open failed; errno then tells why.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : mFd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool IsValid() const { return mFd >= 0; }
    int Get() const { return mFd; }
    // Closes now; false (errno set) when the system reports that the data may not have reached the disk.
    bool Close();

private:
    int mFd = -1;
};

// Opens `path` with `flags` (O_RDONLY, or O_WRONLY with O_CREAT and the like; mode 0600 for a new file)
// only when it is a regular file: a FIFO or a device under a file's name would block or never end. The
// last component is never followed as a symbolic link. Invalid, with errno set, otherwise.
FileDescriptor OpenRegularFile(const std::string& path, int flags);

// Writes all of `bytes`; false (errno set) when the system refuses some of them.
bool WriteAll(int fd, std::string_view bytes);

// Block size for reading and hashing files: large enough that system calls cost little beside the bytes.
inline constexpr std::size_t kFileBlockSize = 256 * 1024;

// Reads the descriptor from its current position to its end in blocks and hands each to `consume`, up to
// `limit` bytes when it is not negative. Stops early when `consume` answers false. False when a read
// fails or `consume` stopped; true once everything asked for was handed over.
bool ForEachBlock(int fd, const std::function<bool(std::string_view)>& consume, long long limit = -1);

// The system's text for errno.
std::string SystemErrorText();

} // namespace Vantrel::UpdateManager

#pragma once

#include "RegularFile.h"

#include <cstdint>
#include <string>

namespace Vantrel::UpdateManager {

// The MD5 digest of a regular file in lower-case hexadecimal, read in large blocks so that no file is
// held whole in memory; "" when the path is missing, is no regular file (a FIFO or a device would never
// end) or cannot be read to its end.
std::string FileMd5Hex(const std::string& path);

// A copy of a file's bytes in an anonymous memory file, sealed and then hashed: no name on disk leads to
// it, nobody (this process, a program started from it, another program) can change it any more, and
// `md5` and `size` are those of exactly the bytes it holds. `image` is open for reading only; invalid
// when no copy was made, and `failure` then says why; `sizeDiffers` tells that the reason is a size other
// than the one expected.
struct SealedCopy {
    FileDescriptor image;
    std::string md5;
    int64_t size = 0;
    std::string failure;
    bool sizeDiffers = false;
};

// Where the system's process files are: the copy is reopened read-only through "<root>/self/fd".
inline constexpr const char* kProcRoot = "/proc";

// Copies the regular file `source`, which must hold exactly `expectedSize` bytes, into a sealed copy;
// whatever happens to the source, or to the copy before its seal, the digest is that of the sealed bytes.
// A source of another size is refused before anything is copied, and one that grows meanwhile once one
// byte more than expected is read: nothing more is ever read or held in memory.
SealedCopy SealedCopyWithMd5(const std::string& source, int64_t expectedSize, const std::string& procRoot = kProcRoot);

// The file's size in bytes; 0 when it does not exist or the file system reports an error.
int64_t FileSize(const std::string& path);

} // namespace Vantrel::UpdateManager

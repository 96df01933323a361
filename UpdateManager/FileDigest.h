#pragma once

#include "RegularFile.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Vantrel::UpdateManager {

// The MD5 digest of a regular file in lower-case hexadecimal, read in large blocks so that no file is
// held whole in memory; "" when the path is missing, is no regular file (a FIFO or a device would never
// end) or cannot be read to its end.
std::string FileMd5Hex(const std::string& path);

// A copy of a file's bytes in an anonymous memory file, hashed as they were copied and then sealed: no
// name on disk leads to it, and nobody (this process, a program started from it, another program) can
// change it any more. `image` is open for reading only.
struct SealedCopy {
    FileDescriptor image;
    std::string md5;
    int64_t size = 0;
};

// Copies the regular file `source` into a sealed copy: the digest is that of exactly the bytes in the
// copy, whatever happens to the source meanwhile. Nothing when the source cannot be read or the copy
// cannot be made.
std::optional<SealedCopy> SealedCopyWithMd5(const std::string& source);

// The file's size in bytes; 0 when it does not exist or the file system reports an error.
int64_t FileSize(const std::string& path);

} // namespace Vantrel::UpdateManager

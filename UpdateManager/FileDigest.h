#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Vantrel::UpdateManager {

// The MD5 digest of a regular file in lower-case hexadecimal, read in large blocks so that no file is
// held whole in memory; "" when the path is missing, is no regular file (a FIFO or a device would never
// end) or cannot be read to its end.
std::string FileMd5Hex(const std::string& path);

// Copies the regular file `source` into `target`, which it creates (mode 0700, an existing file is
// refused), hashing the bytes as they are copied: the digest is that of exactly the bytes in the copy,
// whatever happens to the source meanwhile. Nothing when either file fails; a partial copy is removed.
std::optional<std::string> CopyWithMd5(const std::string& source, const std::string& target);

// The file's size in bytes; 0 when it does not exist or the file system reports an error.
int64_t FileSize(const std::string& path);

} // namespace Vantrel::UpdateManager

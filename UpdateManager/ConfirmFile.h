#pragma once

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Vantrel::UpdateManager {

// The marker of a complete download beside its installer: "<installer>.confirm", a JSON object with the
// installer's "size" and "checksum" as strings.
boost::filesystem::path ConfirmFilePathOf(const boost::filesystem::path& installer);
inline constexpr const char* kConfirmFileSuffix = ".confirm";

// Writes the file, replacing an older one; throws when it cannot be written.
void WriteConfirmFile(const boost::filesystem::path& confirmFile, int64_t size, const std::string& checksum);

// A confirm file holds two short members; anything much larger is not one.
inline constexpr std::size_t kLargestConfirmFile = 64 * 1024;

struct ConfirmRecord {
    int64_t size = 0;     // 0 when missing or unreadable
    std::string checksum; // empty when missing
};

// The "size" member, a number or a string of digits, and the "checksum". Throws when the file is no
// regular file, cannot be read, is larger than kLargestConfirmFile or is not JSON.
ConfirmRecord ReadConfirmRecord(const boost::filesystem::path& confirmFile);

// The "size" member of ReadConfirmRecord.
int64_t ReadConfirmedSize(const boost::filesystem::path& confirmFile);

} // namespace Vantrel::UpdateManager

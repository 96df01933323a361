#include "FileDigest.h"

#include "Md5.h"
#include "RegularFile.h"

#include <boost/filesystem/operations.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vantrel::UpdateManager {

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

std::optional<std::string> CopyWithMd5(const std::string& source, const std::string& target)
{
    const FileDescriptor input = OpenRegularFile(source, O_RDONLY);
    if (!input.IsValid())
        return std::nullopt;
    FileDescriptor output(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    if (!output.IsValid())
        return std::nullopt;
    Md5 md5;
    const bool copied = ForEachBlock(input.Get(), [&](std::string_view block) {
        md5.Update(block);
        return WriteAll(output.Get(), block);
    });
    if (!copied || !output.Close()) {
        ::unlink(target.c_str());
        return std::nullopt;
    }
    return md5.HexDigest();
}

int64_t FileSize(const std::string& path)
{
    boost::system::error_code error;
    const auto size = boost::filesystem::file_size(path, error);
    return error ? 0 : static_cast<int64_t>(size);
}

} // namespace Vantrel::UpdateManager

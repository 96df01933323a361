#pragma once

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

namespace Vantrel::UpdateManager {

// Earlier updaters kept every download directly in their shared folder, named after its link alone, so
// that two products could meet in one file. A download left there under the name of `installer` moves to
// `installer` (in the product's own folder), with its confirm file, when no file of that name is there
// yet: it is resumed or confirmed from there, and its checksum is tested all the same. A download whose
// confirm file names another size or checksum than the release's (`releaseSize`, `releaseChecksum`), or
// cannot be read, is another product's: it stays where it is. Only regular files move; nothing is
// replaced or deleted. The caller holds the product's lock.
void AdoptEarlierDownload(const boost::filesystem::path& sharedFolder, const boost::filesystem::path& installer,
                          int64_t releaseSize, const std::string& releaseChecksum);

// Whether a regular file lies in `sharedFolder` under the name of `installer`.
bool HasEarlierDownload(const boost::filesystem::path& sharedFolder, const boost::filesystem::path& installer);

} // namespace Vantrel::UpdateManager

#pragma once

#include <boost/filesystem/path.hpp>

namespace Vantrel::UpdateManager {

// Earlier updaters kept every download directly in their shared folder, named after its link alone, so
// that two products could meet in one file. A download left there under the name of `installer` moves to
// `installer` (in the product's own folder), with its confirm file, when no file of that name is there
// yet: it is resumed or confirmed from there, and its checksum is tested all the same. Only regular
// files move; nothing is replaced or deleted.
void AdoptEarlierDownload(const boost::filesystem::path& sharedFolder, const boost::filesystem::path& installer);

} // namespace Vantrel::UpdateManager

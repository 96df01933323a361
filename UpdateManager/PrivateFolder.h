#pragma once

#include <boost/filesystem/path.hpp>

#include <optional>
#include <string>

namespace Vantrel::UpdateManager {

// Makes sure that `folder` is a folder of this user's own that nobody else can write: creates it (mode
// 0700) when it is missing, and refuses a symbolic link, a file, a folder of another owner and one that
// others may write. Returns the reason for a refusal, nothing when the folder is fit.
std::optional<std::string> PreparePrivateFolder(const boost::filesystem::path& folder);

} // namespace Vantrel::UpdateManager

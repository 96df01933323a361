#pragma once

#include <optional>
#include <string>

namespace Vantrel::UpdateManager {

// The installer's local file name from its download link: the percent-decoded last segment of the
// link's path. Nothing when that name could leave the download folder or cannot name a file there
// (empty, "." or "..", a path separator or a control character), and nothing for a name that could
// pose as one of the updater's own files: a hidden name (its own folders start with ".") or a confirm
// file's name.
std::optional<std::string> InstallerFileName(const std::string& link);

} // namespace Vantrel::UpdateManager

#pragma once

namespace Vantrel::UpdateManager {

inline constexpr const char* kResourceTypeSoftware = "soft";
inline constexpr const char* kResourceTypeFirmware = "firmware";
inline constexpr const char* kResourceTypeManual = "manual";
inline constexpr const char* kPlatformName = "windows";
inline constexpr const char* kVersionNotInstalled = "not_installed";
inline constexpr const char* kVersionUnknown = "unknown";
inline constexpr const char* kDefaultUrlScheme = "http";

// The updater's own folder inside the user's Downloads folder, so that no name a server gives can reach a
// file of the user's. Each product's installer and its confirm file lie in a folder of the product's own
// there; ".locks" holds a lock file per product.
inline constexpr const char* kDownloadSubfolder = "Vantrel Updates";
inline constexpr const char* kLockSubfolder = ".locks";

// The resources server asked when no other address is given: host (and port), without scheme or path.
// Set by the build (VANTREL_DEFAULT_SERVER).
inline constexpr const char* kDefaultResourcesServer = VANTREL_DEFAULT_SERVER;

} // namespace Vantrel::UpdateManager

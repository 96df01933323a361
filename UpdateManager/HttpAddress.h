#pragma once

#include <string>

namespace Vantrel::UpdateManager {

// The address as it is requested: "http://" in front when it names no scheme ("host:port/path").
// An address that names one ("https://", "HTTP://", "ftp://") keeps it.
std::string WithDefaultScheme(const std::string& address);

// The path and query exactly as the address writes them, still percent-encoded (an encoded "/" stays one
// character of its segment), with control characters, blanks and DEL percent-encoded as well; empty
// when the address has neither.
std::string RawPathAndQuery(const std::string& address);

// The address without the user information of its authority (no user name, no password), for log lines.
std::string WithoutUserInfo(const std::string& address);

// `text` (an error message that may echo the address) with every copy of the address's user
// information and of its password left out.
std::string WithoutCredentialsOf(const std::string& address, std::string text);

} // namespace Vantrel::UpdateManager

#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Poco::Net {
class IPAddress;
} // namespace Poco::Net

namespace Vantrel::UpdateManager {

// The addresses that a host name stands for, in the order in which a connection tries them.
using NameResolver = std::function<std::vector<Poco::Net::IPAddress>(const std::string& host)>;

// The system's resolver: each address that it gives for `host`, once, in its order (which follows the
// system's preferences); a literal address stands for itself. A name that it does not know raises
// Poco::Net::HostNotFoundException, a lookup that fails Poco::Net::DNSException.
std::vector<Poco::Net::IPAddress> ResolveName(const std::string& host);

} // namespace Vantrel::UpdateManager

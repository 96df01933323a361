#include "HttpAddress.h"

#include "EngineConstants.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace Vantrel::UpdateManager {
namespace {

constexpr std::string_view kSchemeSeparator = "://";

// A letter, then letters, digits, "+", "-" or ".".
bool IsSchemeName(std::string_view text)
{
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front())))
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// Where the authority begins: after "scheme://", or at the start when the address names no scheme.
// "localhost:8080/x" names none: a scheme counts only when "://" follows it.
std::size_t AuthorityStart(std::string_view address)
{
    const auto separator = address.find(kSchemeSeparator);
    if (separator == std::string_view::npos || !IsSchemeName(address.substr(0, separator)))
        return 0;
    return separator + kSchemeSeparator.size();
}

// The user information with its "@" ("user:password@"), as it stands in the address; empty when none.
// The authority ends at the first "/", "?" or "#", and its last "@" ends the user information.
std::string_view UserInfoWithSeparator(std::string_view address)
{
    const auto start = AuthorityStart(address);
    const auto authority = address.substr(start, address.find_first_of("/?#", start) - start);
    const auto at = authority.rfind('@');
    return at == std::string_view::npos ? std::string_view() : authority.substr(0, at + 1);
}

void EraseAll(std::string& text, std::string_view part)
{
    if (part.empty())
        return;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

// A request line ends at a line break and splits at blanks: control characters, blanks and DEL in a
// path go percent-encoded, so that a path cannot end the line early or add a header.
std::string EncodeRequestLineBreakers(std::string_view text)
{
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0f];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

} // namespace

std::string RawPathAndQuery(const std::string& address)
{
    const auto start = AuthorityStart(address);
    const auto pathStart = address.find_first_of("/?#", start);
    if (pathStart == std::string::npos)
        return {};
    return EncodeRequestLineBreakers(
        std::string_view(address).substr(pathStart, address.find('#', pathStart) - pathStart));
}

std::string WithDefaultScheme(const std::string& address)
{
    if (AuthorityStart(address) != 0)
        return address;
    return std::string(kDefaultUrlScheme) + std::string(kSchemeSeparator) + address;
}

std::string WithoutUserInfo(const std::string& address)
{
    const auto userInfo = UserInfoWithSeparator(address);
    if (userInfo.empty())
        return address;
    std::string shown = address;
    shown.erase(static_cast<std::size_t>(userInfo.data() - address.data()), userInfo.size());
    return shown;
}

std::string WithoutCredentialsOf(const std::string& address, std::string text)
{
    const auto userInfo = UserInfoWithSeparator(address);
    const auto colon = userInfo.find(':');
    EraseAll(text, userInfo);
    if (colon != std::string_view::npos)
        EraseAll(text, userInfo.substr(colon + 1, userInfo.size() - colon - 2));
    return text;
}

} // namespace Vantrel::UpdateManager

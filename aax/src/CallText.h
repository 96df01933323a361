#pragma once

#include <cstdint>
#include <sstream>
#include <string>

// The text form of one recorded description call: Name(argument, ...) = result.
namespace AAX_CallText {

struct Quoted {
    const char* text;
};
struct Hex {
    uint32_t value;
};
// A pointer argument shown as "proc" or "null".
struct Proc {
    const void* address;
};

inline std::ostream& operator<<(std::ostream& out, Quoted quoted)
{
    return quoted.text != nullptr ? out << '"' << quoted.text << '"' : out << "null";
}
inline std::ostream& operator<<(std::ostream& out, Hex hex)
{
    return out << "0x" << std::hex << hex.value << std::dec;
}
inline std::ostream& operator<<(std::ostream& out, Proc proc)
{
    return out << (proc.address != nullptr ? "proc" : "null");
}

template <class... Arguments>
std::string Call(const std::string& object, const char* operation, const Arguments&... arguments)
{
    std::ostringstream out;
    out << object << '.' << operation << '(';
    bool first = true;
    ((out << (first ? "" : ", ") << arguments, first = false), ...);
    out << ')';
    return out.str();
}

} // namespace AAX_CallText

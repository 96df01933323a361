#include "ChunkedBody.h"

#include <algorithm>
#include <string>

namespace Vantrel::UpdateManager {
namespace {

using Traits = std::streambuf::traits_type;

// A size of more significant hexadecimal digits would overflow.
constexpr std::size_t kLongestSize = 15;

bool IsBlank(int byte)
{
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

int HexValue(int byte)
{
    if (byte >= '0' && byte <= '9')
        return byte - '0';
    if (byte >= 'a' && byte <= 'f')
        return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F')
        return byte - 'A' + 10;
    return -1;
}

} // namespace

ChunkedBody::ChunkedBody(std::streambuf& wire) : mWire(wire)
{
    setg(mBuffer.data(), mBuffer.data(), mBuffer.data());
}

ChunkedBody::int_type ChunkedBody::underflow()
{
    if (gptr() < egptr())
        return Traits::to_int_type(*gptr());
    if (mComplete || (mLeft == 0 && !ReadChunkSize()))
        return Traits::eof();
    // Waits for the first byte only, then takes what has come, so that the body moves as its bytes do.
    if (Traits::eq_int_type(mWire.sgetc(), Traits::eof()))
        return Traits::eof();
    const auto wanted = std::min<std::streamsize>(
        {mLeft, std::max<std::streamsize>(mWire.in_avail(), 1), static_cast<std::streamsize>(mBuffer.size())});
    const std::streamsize taken = mWire.sgetn(mBuffer.data(), wanted);
    if (taken <= 0)
        return Traits::eof();
    mLeft -= taken;
    setg(mBuffer.data(), mBuffer.data(), mBuffer.data() + taken);
    return Traits::to_int_type(*gptr());
}

// Reads the framing up to the next chunk's bytes: false when the wire ends first, or when the chunk is the
// last one (Complete then says so).
bool ChunkedBody::ReadChunkSize()
{
    std::size_t taken = 0;
    int_type byte = NextFramingByte(taken);
    if (!mFirst) { // the chunk before ends with a line break, so that a longer chunk is not misread
        if (byte == '\r')
            byte = NextFramingByte(taken);
        if (Traits::eq_int_type(byte, Traits::eof()))
            return false;
        if (byte != '\n')
            throw BadChunkFraming("a chunk longer than its size");
        byte = NextFramingByte(taken);
    }
    // Blanks before the size, which some servers send.
    while (IsBlank(byte))
        byte = NextFramingByte(taken);
    // Leading zeros are no part of the value: only the digits after them count against its bound.
    int64_t size = 0;
    std::size_t digits = 0;
    std::size_t significantDigits = 0;
    for (int value = HexValue(byte); value >= 0; value = HexValue(byte)) {
        ++digits;
        if ((size > 0 || value > 0) && ++significantDigits > kLongestSize)
            throw BadChunkFraming("chunk size of more than " + std::to_string(kLongestSize) + " digits");
        size = size * 16 + value;
        byte = NextFramingByte(taken);
    }
    if (Traits::eq_int_type(byte, Traits::eof()))
        return false;
    if (digits == 0 || (byte != ';' && byte != ' ' && byte != '\t' && byte != '\r' && byte != '\n'))
        throw BadChunkFraming("bad chunk size");
    // The rest of the line: an extension, ignored.
    while (byte != '\n') {
        byte = NextFramingByte(taken);
        if (Traits::eq_int_type(byte, Traits::eof()))
            return false;
    }
    mFirst = false;
    mLeft = size;
    mComplete = size == 0;
    return !mComplete;
}

ChunkedBody::int_type ChunkedBody::NextFramingByte(std::size_t& taken)
{
    if (++taken > kLongestFraming)
        throw BadChunkFraming("chunk framing longer than " + std::to_string(kLongestFraming) + " bytes");
    return mWire.sbumpc();
}

} // namespace Vantrel::UpdateManager

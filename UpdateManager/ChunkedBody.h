#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <streambuf>

namespace Vantrel::UpdateManager {

// Framing that no "chunked" body may hold: a line too long, a size that is not one.
class BadChunkFraming : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The body of an answer sent "chunked", its framing taken off as it is read from the connection's bytes.
// Each chunk's framing (the line break after the chunk before, any blanks, the size and its extension up
// to the end of its line) is bounded, so that a server cannot hold a reader with framing that never brings
// the body on: longer framing raises BadChunkFraming, as a size that is not hexadecimal does. The body ends
// at its last chunk (size zero), whose trailer is not read; bytes that end before it leave it incomplete.
class ChunkedBody : public std::streambuf {
public:
    static constexpr std::size_t kLongestFraming = 4096;

    // `wire` is read as the body is: a receive failure comes through as it is raised.
    explicit ChunkedBody(std::streambuf& wire);

    // Whether the last chunk came: a body that ends without it was cut off.
    bool Complete() const { return mComplete; }

protected:
    int_type underflow() override;

private:
    bool ReadChunkSize();
    int_type NextFramingByte(std::size_t& taken);

    std::streambuf& mWire;
    int64_t mLeft = 0;        // bytes of the current chunk still to come
    bool mFirst = true;       // no chunk before this one, so no line break to end
    bool mComplete = false;
    std::array<char, 16 * 1024> mBuffer{};
};

} // namespace Vantrel::UpdateManager

#include "ChunkedBody.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using Vantrel::UpdateManager::BadChunkFraming;
using Vantrel::UpdateManager::ChunkedBody;

namespace {

struct Decoded {
    std::string body;
    bool complete = false;
    std::string refused; // the framing error, if any
};

Decoded Decode(const std::string& wire)
{
    std::stringbuf bytes(wire);
    ChunkedBody chunked(bytes);
    Decoded decoded;
    try {
        for (auto byte = chunked.sbumpc(); byte != ChunkedBody::traits_type::eof(); byte = chunked.sbumpc())
            decoded.body += static_cast<char>(byte);
    } catch (const BadChunkFraming& error) {
        decoded.refused = error.what();
    }
    decoded.complete = chunked.Complete();
    return decoded;
}

TEST(ChunkedBody, TakesTheFramingOffAndTellsACutBodyFromAWholeOne)
{
    const std::string longestExtension(ChunkedBody::kLongestFraming - 4, 'x'); // with "1;" and "\r\n": the bound
    struct Case {
        const char* name;
        std::string wire;
        std::string body;
        bool complete;
    };
    const Case cases[] = {
        {"chunks and an extension", "3\r\nabc\r\n2;name=value\r\nde\r\n0\r\n\r\n", "abcde", true},
        {"upper-case size, bare line feeds", "A\nabcdefghij\n0\n", "abcdefghij", true},
        {"blanks before a size", "  \r\n3\r\nabc\r\n \t0\r\n\r\n", "abc", true},
        {"framing as long as allowed", "1;" + longestExtension + "\r\nz\r\n0\r\n", "z", true},
        {"the trailer is not read", "1\r\nz\r\n0\r\nTrailer: never read", "z", true},
        {"empty", "0\r\n\r\n", "", true},
        {"sizes with leading zeros, more than 15 digits in all",
         "0000000000000000000003\r\nabc\r\n0000000000000000000000\r\n\r\n", "abc", true},
        {"cut inside a chunk", "5\r\nab", "ab", false},
        {"cut after a chunk", "3\r\nabc\r\n", "abc", false},
        {"cut inside a chunk's line break", "3\r\nabc\r", "abc", false},
        {"cut inside a size", "3\r\nabc\r\n1", "abc", false},
        {"cut inside an extension", "3\r\nabc\r\n1;name", "abc", false},
        {"cut before the last chunk's line ends", "3\r\nabc\r\n0", "abc", false},
        {"nothing at all", "", "", false},
    };
    for (const auto& [name, wire, body, complete] : cases) {
        SCOPED_TRACE(name);
        const Decoded decoded = Decode(wire);
        EXPECT_EQ(decoded.body, body);
        EXPECT_EQ(decoded.complete, complete);
        EXPECT_EQ(decoded.refused, "");
    }
}

TEST(ChunkedBody, RefusesFramingThatIsTooLongOrNoSize)
{
    const std::string tooLong(ChunkedBody::kLongestFraming, 'x');
    struct Case {
        const char* name;
        std::string wire;
        std::string body;
        std::string refused;
    };
    const Case cases[] = {
        {"endless extension", "1;" + tooLong, "", "chunk framing longer than 4096 bytes"},
        {"endless blanks before a size", "1\r\nz\r\n" + std::string(ChunkedBody::kLongestFraming, ' ') + "1\r\ny\r\n",
         "z", "chunk framing longer than 4096 bytes"},
        {"no size", "3\r\nabc\r\nxyz\r\n", "abc", "bad chunk size"},
        {"size out of range", "1000000000000000\r\n", "", "chunk size of more than 15 digits"},
        {"size out of range behind leading zeros", "0001000000000000000\r\n", "", "chunk size of more than 15 digits"},
        {"an extension with no size", "3\r\nabc\r\n;x\r\n1\r\nz\r\n0\r\n\r\n", "abc", "bad chunk size"},
        {"chunk longer than its size", "1\r\nzy\r\n0\r\n\r\n", "z", "a chunk longer than its size"},
    };
    for (const auto& [name, wire, body, refused] : cases) {
        SCOPED_TRACE(name);
        const Decoded decoded = Decode(wire);
        EXPECT_EQ(decoded.body, body);
        EXPECT_FALSE(decoded.complete);
        EXPECT_EQ(decoded.refused, refused);
    }
}

} // namespace

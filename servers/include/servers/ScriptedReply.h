#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Vantrel::Servers {

enum class BodyFraming {
    ContentLength,  // "Content-Length" announces the whole body
    CloseDelimited, // no length: the body ends when the connection closes
    Chunked,        // "Transfer-Encoding: chunked"
    // "Transfer-Encoding: chunked", with the body sent as it stands: it holds its own framing, which a
    // test may write broken or padded
    ChunkedAsWritten,
};

struct BodyStall {
    std::size_t afterBytes = 0; // body bytes sent before the pause
    std::chrono::milliseconds duration{0};
};

// One scripted answer, faults included. Body offsets (stall, early close) count the bytes that follow
// the header on the wire, so with chunked framing they include the chunk lines.
struct ScriptedReply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // sent after the framing header
    BodyFraming framing = BodyFraming::ContentLength;
    std::optional<std::size_t> closeAfterBytes; // hang up early; the framing still announces the whole body
    std::chrono::milliseconds delayBeforeHeader{0};
    std::chrono::milliseconds headerByteInterval{0}; // >0: the header drips, one byte after each such pause
    std::optional<BodyStall> stall;
    std::uint64_t bytesPerSecond = 0; // 0: as fast as the connection takes it
    std::size_t chunkSize = 1024;     // chunked framing only

    static ScriptedReply Ok(std::string body);
    static ScriptedReply WithStatus(int status, std::string body = {});
    static ScriptedReply Redirect(std::string location);
    static ScriptedReply PartialContent(std::string body, std::string contentRange);
    // The 206 answer to "Range: bytes=OFFSET-" for `whole`: its bytes from `offset` on, and their range.
    static ScriptedReply RestFrom(const std::string& whole, std::size_t offset);
    static ScriptedReply RangeNotSatisfiable(std::string contentRange);
};

} // namespace Vantrel::Servers

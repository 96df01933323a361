#include "HttpClient.h"
#include "HttpClientTestSupport.h"

#include "servers/ResourcesServer.h"
#include "servers/ScriptedServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using namespace Vantrel::Testing;
using Vantrel::Servers::BodyFraming;
using Vantrel::Servers::ScriptedReply;
using Vantrel::Servers::ScriptedServer;
using Vantrel::UpdateManager::HttpClient;
using Vantrel::UpdateManager::HttpLimits;
using Vantrel::UpdateManager::TransferState;

namespace {

std::string Repeated(const std::string& piece, std::size_t times)
{
    std::string repeated;
    repeated.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        repeated += piece;
    return repeated;
}

// A chunked body at 20 KiB/s, 30 s of it, of which next to nothing is body: a line of its framing that never
// ends, or framing within the bounds that brings a byte of body for every 4 KB. Only the body counts toward
// the minimum, and bytes ahead of it up to about one TLS record: each is cut within two windows.
TEST(HttpClientRate, FramingThatNeverBecomesBodyIsCutWithinTwoWindows)
{
    constexpr std::size_t kFillerBytes = 30 * 20 * 1024;
    const std::string padding(4'000, 'x');
    const std::string blanks(4'000, ' ');
    struct Case {
        const char* name;
        std::string wire;
        std::string line;
    };
    const Case cases[] = {
        {"endless extension", "1;" + std::string(kFillerBytes, 'x'),
         "| error  | Bad chunked body: chunk framing longer than 4096 bytes\n"},
        {"endless blanks", "1\r\nz\r\n" + std::string(kFillerBytes, ' '),
         "| error  | Bad chunked body: chunk framing longer than 4096 bytes\n"},
        {"an extension on every byte", Repeated("1;" + padding + "\r\nz\r\n", kFillerBytes / 4'000),
         "| error  | Transfer too slow: "},
        {"blanks before every size", Repeated(blanks + "1\r\nz\r\n", kFillerBytes / 4'000), "| error  | Transfer too slow: "},
    };
    HttpLimits limits;
    limits.minimumBytes = 1024;
    limits.rateWindow = std::chrono::seconds(2);
    for (const auto& [name, wire, line] : cases) {
        SCOPED_TRACE(name);
        ScriptedServer server;
        ScriptedReply filler = ScriptedReply::Ok(wire);
        filler.framing = BodyFraming::ChunkedAsWritten;
        filler.bytesPerSecond = 20 * 1024;
        server.AnswerNext(filler);

        WebLog log("error");
        HttpClient client(limits);
        const auto start = std::chrono::steady_clock::now();
        client.Open(server.BaseAddress() + "/setup.exe");
        ASSERT_TRUE(client.IsOk());
        const std::string received = ReadToEnd(client);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(client.GetState(), TransferState::Incomplete);
        EXPECT_LT(took, 2 * limits.rateWindow + std::chrono::seconds(1)) << "held past two windows";
        EXPECT_EQ(received, std::string(received.size(), 'z'));
        EXPECT_EQ(CountOf(log.Text(), line), 1u) << log.Text();
    }
}

// The caller holds the reader for two windows and a half (a disk write that takes its time) while the server
// sends at full speed: the bytes wait on the connection, and the transfer goes on once the reader is back.
TEST(HttpClientRate, ReaderHeldByItsCallerIsNotCutWhileTheNetworkIsFast)
{
    constexpr std::size_t kSize = 16 * 1024 * 1024; // more than the connection takes in while the reader is away
    TempFolder folder;
    folder.Write("releases/setup.exe", std::string(kSize, 'b'));
    Vantrel::Servers::ResourcesServer server(folder / "releases"); // streams the file: its header comes at once
    HttpLimits limits;
    limits.minimumBytes = 1024;
    limits.rateWindow = std::chrono::seconds(2);
    WebLog log("error");
    HttpClient client(limits);
    client.Open(server.BaseAddress() + "/downloads/setup.exe");
    ASSERT_TRUE(client.IsOk()) << log.Text();
    ASSERT_TRUE(client.HasMore());
    std::size_t received = client.ReadChunk().size();
    // The hold itself, with a whole window in it: no outcome waits on its length.
    std::this_thread::sleep_for(5 * limits.rateWindow / 2);
    while (client.HasMore())
        received += client.ReadChunk().size();
    EXPECT_EQ(received, kSize);
    EXPECT_EQ(client.GetState(), TransferState::Finished);
    EXPECT_EQ(CountOf(log.Text(), "| error "), 0u) << log.Text();
}

} // namespace

#include "HttpClient.h"
#include "HttpClientTestSupport.h"
#include "support/WaitUntil.h"

#include "servers/ResourcesServer.h"
#include "servers/ScriptedServer.h"

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <semaphore>
#include <thread>
#include <vector>

using namespace Vantrel::Testing;
using Vantrel::Servers::BodyFraming;
using Vantrel::Servers::BodyStall;
using Vantrel::Servers::ScriptedReply;
using Vantrel::Servers::ScriptedServer;
using Vantrel::UpdateManager::HttpClient;
using Vantrel::UpdateManager::HttpLimits;
using Vantrel::UpdateManager::TransferState;

namespace {

TEST(HttpClient, AcceptedStatusesHandOutTheirWholeBody)
{
    ScriptedServer server;
    const std::string body = PatternBytes(20'000);
    HttpClient client;
    for (const int status : {200, 201, 202, 206, 302}) {
        SCOPED_TRACE(status);
        ScriptedReply reply = ScriptedReply::WithStatus(status, body);
        if (status == 302)
            reply.headers.emplace_back("Location", "/elsewhere"); // not followed: this body is the content
        server.AnswerNext(reply);

        client.Open(server.BaseAddress() + "/file");
        EXPECT_TRUE(client.IsOk());
        EXPECT_EQ(client.GetStatus(), status);
        EXPECT_EQ(client.GetTotalSize(), 20'000);
        EXPECT_EQ(ReadToEnd(client), body);
        EXPECT_EQ(client.GetState(), TransferState::Finished);
        EXPECT_EQ(client.GetPosition(), 20'000);
        EXPECT_DOUBLE_EQ(client.GetProgress(), 1.0);
    }
    EXPECT_EQ(server.Requests().size(), 5u);
}

TEST(HttpClient, RefusedStatusesAreNotOkAndGetJsonFailsQuietly)
{
    ScriptedServer server;
    HttpClient client;
    for (const int status : {404, 500}) {
        SCOPED_TRACE(status);
        server.AnswerNext(ScriptedReply::WithStatus(status, R"({"error":"refused"})"));
        client.Open(server.BaseAddress() + "/missing");
        EXPECT_FALSE(client.IsOk());
        EXPECT_EQ(client.GetStatus(), status);
        EXPECT_EQ(client.GetState(), TransferState::Started);

        WebLog log("error");
        server.AnswerNext(ScriptedReply::WithStatus(status, R"({"error":"refused"})"));
        boost::property_tree::ptree tree;
        EXPECT_FALSE(client.GetJson(server.BaseAddress() + "/missing", tree));
        EXPECT_TRUE(tree.empty());
        EXPECT_EQ(CountOf(log.Text(), "| web "), 0u);
    }
}

TEST(HttpClient, ResumesWithARangeOnlyForAPositiveOffset)
{
    ScriptedServer server;
    const std::string whole = PatternBytes(10'000);
    server.AnswerNext(ScriptedReply::Ok(whole));
    server.AnswerNext(ScriptedReply::PartialContent(whole.substr(1'000), "bytes 1000-9999/10000"));

    HttpClient client;
    client.SetResumeOffset(0).Open(server.BaseAddress() + "/file");
    EXPECT_EQ(ReadToEnd(client), whole);

    // Appending to the 1,000 bytes already there, as the downloader does: the position counts them.
    std::string out = whole.substr(0, 1'000);
    client.SetResumeOffset(1'000).Open(server.BaseAddress() + "/file");
    ASSERT_TRUE(client.IsOk());
    EXPECT_EQ(client.GetStatus(), 206);
    EXPECT_EQ(client.GetRangeStart(), 1'000);
    EXPECT_EQ(client.GetTotalSize(), 10'000);
    ASSERT_TRUE(client.HasMore());
    const std::string_view first = client.ReadChunk();
    ASSERT_GT(first.size(), 0u);
    out.append(first);
    EXPECT_EQ(client.GetPosition(), static_cast<int64_t>(out.size()));
    EXPECT_DOUBLE_EQ(client.GetProgress(), static_cast<double>(out.size()) / 10'000.0);
    while (client.HasMore())
        out.append(client.ReadChunk());
    EXPECT_EQ(client.GetState(), TransferState::Finished);
    EXPECT_EQ(out, whole);
    EXPECT_DOUBLE_EQ(client.GetProgress(), 1.0);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].headers.has("Range"));
    EXPECT_EQ(requests[1].headers.get("Range", ""), "bytes=1000-");
}

TEST(HttpClient, RangeNotSatisfiableIsOkOnlyWhenTheOffsetIsTheWholeSize)
{
    struct Case {
        std::optional<std::string> contentRange;
        bool ok;
        TransferState state;
        std::optional<int64_t> totalSize;
        std::string logged;
    };
    const Case cases[] = {
        {"bytes */1000", true, TransferState::Started, 1'000, ""},
        {"bytes */2000", false, TransferState::Started, 2'000, ""},
        {"bytes */12ab", false, TransferState::BadResponse, std::nullopt, "| error  | Bad response header: Content-Range: bytes */12ab\n"},
        {"bytes */-5", false, TransferState::BadResponse, std::nullopt, "| error  | Bad response header: Content-Range: bytes */-5\n"},
        {"bytes */99999999999999999999", false, TransferState::BadResponse, std::nullopt, "| error  | Bad response header: Content-Range: "},
        {"bytes 0-5", false, TransferState::Started, std::nullopt, ""},
        {std::nullopt, false, TransferState::ConnectionFailed, std::nullopt, "| error  | Error connecting to "},
    };
    ScriptedServer server;
    for (const auto& [contentRange, ok, state, totalSize, logged] : cases) {
        SCOPED_TRACE(contentRange.value_or("no Content-Range"));
        server.AnswerNext(contentRange ? ScriptedReply::RangeNotSatisfiable(*contentRange) : ScriptedReply::WithStatus(416));
        WebLog log;
        HttpClient client;
        client.SetResumeOffset(1'000).Open(server.BaseAddress() + "/file");
        EXPECT_EQ(client.IsOk(), ok);
        EXPECT_EQ(client.GetState(), state);
        if (totalSize) {
            EXPECT_EQ(client.GetTotalSize(), *totalSize);
        }
        if (ok) { // the whole body is there already: nothing to read
            EXPECT_FALSE(client.HasMore());
            EXPECT_EQ(client.GetState(), TransferState::Finished);
        }
        const std::string text = log.Text();
        if (logged.empty())
            EXPECT_EQ(CountOf(text, "| error "), 0u) << text;
        else
            EXPECT_EQ(CountOf(text, logged), 1u) << text;
    }
}

TEST(HttpClient, BodyOfUnknownLengthIsReadUntilItsEnd)
{
    const std::string body = PatternBytes(30'000);
    for (const auto framing : {BodyFraming::CloseDelimited, BodyFraming::Chunked}) {
        SCOPED_TRACE(static_cast<int>(framing));
        ScriptedServer server;
        ScriptedReply reply = ScriptedReply::Ok(body);
        reply.framing = framing;
        reply.chunkSize = 5'000;
        server.AnswerNext(reply);

        HttpClient client;
        client.Open(server.BaseAddress() + "/file");
        ASSERT_TRUE(client.IsOk());
        EXPECT_EQ(client.GetTotalSize(), -1);
        EXPECT_EQ(ReadToEnd(client), body);
        EXPECT_EQ(client.GetState(), TransferState::Finished);
        EXPECT_DOUBLE_EQ(client.GetProgress(), 0.0); // no total to measure against
    }
}

// A part that starts before the resume offset (the whole file, as a 206) counts from its own first byte:
// cut off before its announced length, by a hang-up or by the watch (a stall), it is a cut body to resume,
// not a bad answer.
TEST(HttpClient, PartFromBeforeTheResumeOffsetCutOffIsIncomplete)
{
    const std::string whole = PatternBytes(10'000);
    ScriptedReply hangUp = ScriptedReply::PartialContent(whole, "bytes 0-9999/10000");
    hangUp.closeAfterBytes = 5'000;
    ScriptedReply stall = ScriptedReply::PartialContent(whole, "bytes 0-9999/10000");
    stall.stall = BodyStall{5'000, std::chrono::seconds(5)};
    HttpLimits limits;
    limits.rateWindow = std::chrono::milliseconds(300);
    for (const auto& [name, reply] : {std::pair{"hung up", hangUp}, std::pair{"stalled", stall}}) {
        SCOPED_TRACE(name);
        ScriptedServer server;
        server.AnswerNext(reply);
        HttpClient client(limits);
        client.SetResumeOffset(6'000).Open(server.BaseAddress() + "/file");
        ASSERT_TRUE(client.IsOk());
        EXPECT_EQ(client.GetRangeStart(), 0);
        EXPECT_EQ(client.GetTotalSize(), 10'000);
        EXPECT_EQ(ReadToEnd(client), whole.substr(0, 5'000));
        EXPECT_EQ(client.GetState(), TransferState::Incomplete);
        EXPECT_EQ(client.GetPosition(), 5'000);
        EXPECT_DOUBLE_EQ(client.GetProgress(), 0.5);
    }
}

// A resumed body's total is the whole size: a part's from its "Content-Range" whatever its framing, else
// the resume offset plus the announced length; with neither, it is unknown, never a size below the offset.
TEST(HttpClient, TotalOfAResumedBodyIsTheWholeSizeOrUnknown)
{
    struct Case {
        const char* name;
        int status;
        const char* contentRange;
        BodyFraming framing;
        int64_t totalSize;
    };
    const Case cases[] = {
        {"part, chunked", 206, "bytes 1000-9999/10000", BodyFraming::Chunked, 10'000},
        {"part, until the close", 206, "bytes 1000-9999/10000", BodyFraming::CloseDelimited, 10'000},
        {"part of an unknown whole, with its length", 206, "bytes 1000-9999/*", BodyFraming::ContentLength, 10'000},
        {"part of an unknown whole, chunked", 206, "bytes 1000-9999/*", BodyFraming::Chunked, -1},
        {"whole body, chunked", 200, nullptr, BodyFraming::Chunked, -1},
    };
    const std::string whole = PatternBytes(10'000);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedServer server;
        ScriptedReply reply = test.contentRange ? ScriptedReply::PartialContent(whole.substr(1'000), test.contentRange)
                                                : ScriptedReply::Ok(whole.substr(1'000));
        reply.framing = test.framing;
        server.AnswerNext(reply);

        HttpClient client;
        client.SetResumeOffset(1'000).Open(server.BaseAddress() + "/file");
        ASSERT_TRUE(client.IsOk());
        EXPECT_EQ(client.GetTotalSize(), test.totalSize);
        EXPECT_EQ(ReadToEnd(client), whole.substr(1'000));
        EXPECT_EQ(client.GetState(), TransferState::Finished);
        EXPECT_DOUBLE_EQ(client.GetProgress(), test.totalSize > 0 ? 1.0 : 0.0);
    }
}

TEST(HttpClient, EmptyBodyFinishesAtOnceWithNoProgress)
{
    ScriptedServer server;
    server.AnswerNext(ScriptedReply::Ok(""));
    HttpClient client;
    client.Open(server.BaseAddress() + "/empty");
    ASSERT_TRUE(client.IsOk());
    EXPECT_EQ(client.GetTotalSize(), 0);
    EXPECT_FALSE(client.HasMore());
    EXPECT_EQ(client.GetState(), TransferState::Finished);
    EXPECT_DOUBLE_EQ(client.GetProgress(), 0.0);
}

// A body that stops short of its announced length, or of its last chunk, was cut off: the caller keeps what
// came and resumes. Chunks of 4,000 bytes go on the wire as 4,007: "fa0\r\n", the bytes, "\r\n".
TEST(HttpClient, ConnectionClosedHalfwayKeepsTheBytesReceived)
{
    const std::string body = PatternBytes(40'000);
    struct Case {
        const char* name;
        BodyFraming framing;
        std::size_t closeAfterBytes;
        std::size_t received;
        TransferState outcome;
    };
    const Case cases[] = {
        {"announced length", BodyFraming::ContentLength, 20'000, 20'000, TransferState::Incomplete},
        {"inside a chunk", BodyFraming::Chunked, 20'000, 19'967, TransferState::Incomplete},
        {"after a chunk", BodyFraming::Chunked, 3 * 4'007, 12'000, TransferState::Incomplete},
        {"inside a size", BodyFraming::Chunked, 3 * 4'007 + 2, 12'000, TransferState::Incomplete},
        {"before the last chunk's line ends", BodyFraming::Chunked, 10 * 4'007 + 1, 40'000, TransferState::Incomplete},
        {"after the last chunk, before its trailer", BodyFraming::Chunked, 10 * 4'007 + 3, 40'000,
         TransferState::Finished},
    };
    for (const auto& [name, framing, closeAfterBytes, received, outcome] : cases) {
        SCOPED_TRACE(name);
        ScriptedServer server;
        ScriptedReply reply = ScriptedReply::Ok(body);
        reply.framing = framing;
        reply.chunkSize = 4'000;
        reply.closeAfterBytes = closeAfterBytes;
        server.AnswerNext(reply);

        HttpClient client;
        client.Open(server.BaseAddress() + "/file");
        ASSERT_TRUE(client.IsOk());
        EXPECT_EQ(ReadToEnd(client), body.substr(0, received));
        EXPECT_EQ(client.GetState(), outcome);
    }
}

TEST(HttpClient, ReceiveTimeoutHalfwayEndsIncompleteAndTheNextOpenStartsAfresh)
{
    ScriptedServer server;
    ScriptedReply stalled = ScriptedReply::Ok(PatternBytes(40'000));
    stalled.stall = BodyStall{20'000, std::chrono::seconds(30)}; // cut short when the server stops
    server.AnswerNext(stalled);
    server.AnswerNext(ScriptedReply::Ok("after the stall"));

    HttpClient client(std::chrono::milliseconds(300));
    client.Open(server.BaseAddress() + "/file");
    ASSERT_TRUE(client.IsOk());
    const std::string received = ReadToEnd(client);
    EXPECT_EQ(received, PatternBytes(received.size()));
    EXPECT_LE(received.size(), 20'000u);
    EXPECT_EQ(client.GetState(), TransferState::Incomplete);

    client.Open(server.BaseAddress() + "/again");
    ASSERT_TRUE(client.IsOk());
    EXPECT_EQ(ReadToEnd(client), "after the stall");
    EXPECT_EQ(client.GetState(), TransferState::Finished);
}

TEST(HttpClient, ProgressIsReadFromAnotherThreadWhileTheBodyArrives)
{
    // More than one chunk can hold, so that the transfer is seen under way.
    constexpr std::size_t kSize = 3 * HttpClient::kChunkSize + 1000;
    ScriptedServer server;
    server.AnswerNext(ScriptedReply::Ok(PatternBytes(kSize)));

    // The watcher reads after each chunk that the reading thread took: every reading is made from another
    // thread while the transfer is under way, whatever the machine's load.
    HttpClient client;
    std::binary_semaphore readNow{0};
    std::binary_semaphore taken{0};
    bool finished = false;
    std::vector<double> seen;
    std::thread watcher([&] {
        for (;;) {
            readNow.acquire();
            if (finished)
                return;
            seen.push_back(client.GetProgress());
            EXPECT_LE(client.GetPosition(), client.GetTotalSize());
            taken.release();
        }
    });
    client.Open(server.BaseAddress() + "/file");
    std::size_t received = 0;
    while (client.HasMore()) {
        received += client.ReadChunk().size();
        readNow.release();
        taken.acquire();
    }
    finished = true;
    readNow.release();
    watcher.join();

    EXPECT_EQ(received, kSize);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GT(std::count_if(seen.begin(), seen.end(), [](double p) { return p > 0.0 && p < 1.0; }), 0);
    EXPECT_DOUBLE_EQ(client.GetProgress(), 1.0);
}

// An interrupted client makes no request at all until it is cleared, so that a stop that comes before a
// request cannot miss it.
TEST(HttpClient, InterruptedClientRequestsNothingUntilCleared)
{
    ScriptedServer server;
    server.AnswerPath("/file", ScriptedReply::Ok("answer"));
    const std::string address = server.BaseAddress() + "/file";
    WebLog log("error");
    HttpClient client;
    client.Interrupt();
    for (int attempt = 0; attempt < 2; ++attempt) {
        client.Open(address);
        EXPECT_FALSE(client.IsOk());
        EXPECT_EQ(client.GetState(), TransferState::ConnectionFailed);
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(CountOf(log.Text(), "| error  | Error connecting to " + address + " : I/O error: interrupted\n"), 2u)
        << log.Text();

    client.ClearInterrupt();
    client.Open(address);
    ASSERT_TRUE(client.IsOk());
    EXPECT_EQ(ReadToEnd(client), "answer");
}

// A connect whose SYN gets no answer waits for its own timeout (10 s) unless stopped: the stop ends it at once.
TEST(HttpClient, InterruptEndsAConnectThatGetsNoAnswer)
{
    SilentPort port;
    const std::string address = "127.0.0.1:" + std::to_string(port.Port()) + "/setup.exe";
    WebLog log("error");
    HttpClient client;
    std::thread opening([&] { client.Open(address); });
    ASSERT_TRUE(WaitUntil([&] { return port.ConnectInProgress(); })) << "no connect to the port in progress";
    const auto stop = std::chrono::steady_clock::now();
    client.Interrupt();
    opening.join();
    const auto took = std::chrono::steady_clock::now() - stop;
    EXPECT_LT(took, std::chrono::seconds(1)) << "held until the connect's own timeout";
    EXPECT_EQ(client.GetState(), TransferState::ConnectionFailed);
    EXPECT_EQ(CountOf(log.Text(), "| error  | Error connecting to " + address + " : I/O error: interrupted\n"), 1u)
        << log.Text();
}

TEST(HttpClient, UnreachablePortFailsToConnect)
{
    RefusingPort port;
    const std::string address = "127.0.0.1:" + std::to_string(port.Port()) + "/api";
    WebLog log;
    HttpClient client;
    client.Open(address);
    EXPECT_FALSE(client.IsOk());
    EXPECT_EQ(client.GetStatus(), 0);
    EXPECT_EQ(client.GetState(), TransferState::ConnectionFailed);
    EXPECT_FALSE(client.HasMore());

    boost::property_tree::ptree tree;
    EXPECT_FALSE(client.GetJson(address, tree));
    EXPECT_EQ(client.GetState(), TransferState::ConnectionFailed);
    // The address as the caller gave it.
    EXPECT_EQ(CountOf(log.Text(), "| web             | error  | Error connecting to " + address + " : "), 2u);
}

TEST(HttpClient, SessionFollowsHostAndPort)
{
    ScriptedServer first;
    ScriptedServer second;
    for (auto* server : {&first, &second})
        server->AnswerPath("/", ScriptedReply::Ok("answer"));
    HttpClient client;
    for (const auto* server : {&first, &first, &second, &first}) {
        client.Open(server->BaseAddress());
        EXPECT_TRUE(client.IsOk());
        EXPECT_EQ(ReadToEnd(client), "answer");
    }
    EXPECT_EQ(first.Requests().size(), 3u);
    EXPECT_EQ(second.Requests().size(), 1u);
    EXPECT_EQ(second.Requests().front().target, "/"); // an address without a path asks for "/"
    for (const auto* server : {&first, &second}) {
        for (const auto& request : server->Requests())
            EXPECT_EQ(request.headers.get("Host", ""), "127.0.0.1:" + std::to_string(server->Port()));
    }
}

TEST(HttpClient, GetJsonParsesWhateverTheFraming)
{
    const std::string document = R"({"total":1,"resources":[{"name":"Product One","size":1234}]})";
    for (const auto framing : {BodyFraming::ContentLength, BodyFraming::CloseDelimited, BodyFraming::Chunked}) {
        SCOPED_TRACE(static_cast<int>(framing));
        ScriptedServer server;
        ScriptedReply reply = ScriptedReply::Ok(document);
        reply.framing = framing;
        reply.chunkSize = 10;
        server.AnswerNext(reply);

        HttpClient client;
        boost::property_tree::ptree tree;
        ASSERT_TRUE(client.GetJson(server.BaseAddress() + "/api", tree));
        EXPECT_EQ(tree.get<int>("total"), 1);
        EXPECT_EQ(tree.get_child("resources").front().second.get<std::string>("name"), "Product One");
    }
}

TEST(HttpClient, GetJsonRejectsABodyThatIsNotJson)
{
    for (const std::string body : {"<html>Service Unavailable</html>", "", R"({"total":1,)"}) {
        SCOPED_TRACE(body);
        ScriptedServer server;
        server.AnswerNext(ScriptedReply::Ok(body));
        WebLog log;
        HttpClient client;
        boost::property_tree::ptree tree;
        EXPECT_FALSE(client.GetJson(server.BaseAddress() + "/api", tree));
        EXPECT_EQ(CountOf(log.Text(), "| web             | error  | Invalid json format Response: "), 1u);
    }
}

// What a hostile resources server can send is bounded: the nesting that the parser recurses into, the
// size of the answer, and the time the whole query takes.
TEST(HttpClient, GetJsonBoundsNestingSizeAndTime)
{
    const std::size_t deep = 100'000;
    ScriptedReply tooLarge = ScriptedReply::Ok(R"({"pad":")" + std::string(2 * 1024 * 1024, 'x') + R"("})");
    tooLarge.framing = BodyFraming::Chunked;
    tooLarge.chunkSize = 64 * 1024;
    ScriptedReply trickle = ScriptedReply::Ok(R"({"total":1,"resources":[]})" + std::string(4096, ' '));
    trickle.bytesPerSecond = 2000;
    ScriptedReply headerDrip = ScriptedReply::Ok(R"({"total":1,"resources":[]})");
    headerDrip.headerByteInterval = std::chrono::milliseconds(200);
    struct Case {
        const char* name;
        ScriptedReply reply;
        std::string line;
        std::chrono::milliseconds deadline = std::chrono::seconds(60);
    };
    const Case cases[] = {
        {"nested", ScriptedReply::Ok(std::string(deep, '[') + std::string(deep, ']')),
         "| web             | error  | Invalid json format Response: <unspecified file>: nested deeper than 64 levels\n"},
        {"announced too large", ScriptedReply::Ok(std::string(3 * 1024 * 1024, ' ')),
         "| web             | error  | Response larger than 1048576 bytes: refused\n"},
        {"too large, no length", tooLarge, "| web             | error  | Response larger than 1048576 bytes: refused\n"},
        {"slower than the deadline", trickle, "| web             | error  | No complete response within 800 ms: given up\n",
         std::chrono::milliseconds(800)},
        {"header drips past the deadline", headerDrip, ": Timeout: no complete response header in time\n",
         std::chrono::milliseconds(800)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedServer server;
        server.AnswerNext(test.reply);
        WebLog log("error");
        HttpLimits limits;
        limits.answerDeadline = test.deadline;
        HttpClient client(limits);
        boost::property_tree::ptree tree;
        EXPECT_FALSE(client.GetJson(server.BaseAddress() + "/api", tree));
        EXPECT_EQ(CountOf(log.Text(), test.line), 1u);
    }
    // Within the limits all is well: 64 levels are still read.
    ScriptedServer server;
    server.AnswerNext(ScriptedReply::Ok(std::string(64, '[') + std::string(64, ']')));
    HttpClient client;
    boost::property_tree::ptree tree;
    EXPECT_TRUE(client.GetJson(server.BaseAddress() + "/api", tree));
}

TEST(HttpClient, GetJsonFailsOnABodyCutByATimeout)
{
    ScriptedServer server;
    ScriptedReply stalled = ScriptedReply::Ok(R"({"total":1,"resources":[]})");
    stalled.stall = BodyStall{5, std::chrono::seconds(30)};
    server.AnswerNext(stalled);
    WebLog log;
    HttpClient client(std::chrono::milliseconds(300));
    boost::property_tree::ptree tree;
    EXPECT_FALSE(client.GetJson(server.BaseAddress() + "/api", tree));
    EXPECT_EQ(client.GetState(), TransferState::Incomplete);
    EXPECT_EQ(CountOf(log.Text(), "Invalid json format"), 0u); // a cut body is not parsed
}

TEST(HttpClient, WorksWithTheResourcesServer)
{
    TempFolder folder;
    const std::string installer = PatternBytes(50'000);
    folder.Write("releases/soft/SKU1/windows/release.json", R"({"name":"Product One","version":"2.0.0"})");
    folder.Write("releases/soft/SKU1/windows/setup.exe", installer);
    Vantrel::Servers::ResourcesServer server(folder / "releases");

    HttpClient client;
    boost::property_tree::ptree answer;
    ASSERT_TRUE(client.GetJson(server.BaseAddress() + "/api/resources/soft/SKU1/windows/latest", answer));
    const auto& release = answer.get_child("resources").front().second;
    EXPECT_EQ(release.get<int64_t>("size"), 50'000);
    const auto permalink = release.get<std::string>("permalink");

    for (const int64_t offset : {0, 1'000, 49'999}) {
        SCOPED_TRACE(offset);
        client.SetResumeOffset(offset).Open(permalink);
        ASSERT_TRUE(client.IsOk());
        EXPECT_EQ(client.GetTotalSize(), 50'000);
        EXPECT_EQ(ReadToEnd(client), installer.substr(static_cast<std::size_t>(offset)));
        EXPECT_EQ(client.GetState(), TransferState::Finished);
    }

    // All of it already on disk: the server's 416 says so, and nothing is left to read.
    client.SetResumeOffset(50'000).Open(permalink);
    EXPECT_TRUE(client.IsOk());
    EXPECT_EQ(client.GetStatus(), 416);
    EXPECT_EQ(client.GetTotalSize(), 50'000);
    EXPECT_FALSE(client.HasMore());
    EXPECT_EQ(client.GetState(), TransferState::Finished);
}

} // namespace

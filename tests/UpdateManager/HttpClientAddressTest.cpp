#include "DrippingTlsServer.h"
#include "HttpClient.h"
#include "HttpClientTestSupport.h"
#include "ResourcePath.h"
#include "TestCertificate.h"
#include "TlsTestServer.h"

#include "servers/ScriptedServer.h"
#include "support/WaitUntil.h"

#include <Poco/Exception.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/SocketAddress.h>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Vantrel::Testing;
using Vantrel::Servers::ScriptedReply;
using Vantrel::Servers::ScriptedServer;
using Vantrel::UpdateManager::HttpClient;
using Vantrel::UpdateManager::HttpLimits;
using Vantrel::UpdateManager::NameResolver;
using Vantrel::UpdateManager::TransferState;

namespace {

std::string HostAndPort(std::uint16_t port)
{
    return "127.0.0.1:" + std::to_string(port);
}

TEST(HttpClientAddress, SchemeIsAddedOnlyWhereNoneIsNamed)
{
    ScriptedServer server;
    server.AnswerPath("/x", ScriptedReply::Ok("plain"));
    const std::string hostAndPort = HostAndPort(server.Port());
    WebLog log;
    HttpClient client;
    for (const std::string& address : {hostAndPort + "/x", "HTTP://" + hostAndPort + "/x"}) {
        client.Open(address);
        EXPECT_TRUE(client.IsOk()) << address;
        EXPECT_EQ(ReadToEnd(client), "plain");
    }

    client.Open("ftp://" + hostAndPort + "/x");
    EXPECT_FALSE(client.IsOk());
    EXPECT_EQ(client.GetState(), TransferState::ConnectionFailed);
    EXPECT_EQ(server.Requests().size(), 2u);

    const std::string text = log.Text();
    EXPECT_EQ(CountOf(text, "| debug  | Request URI: http://" + hostAndPort + "/x\n"), 2u) << text;
    EXPECT_EQ(CountOf(text, "| error  | Error connecting to ftp://" + hostAndPort + "/x : "), 1u) << text;
    EXPECT_EQ(CountOf(text, "http://ftp"), 0u);
}

TEST(HttpClientAddress, PathIsSentAsWrittenWithItsEncodedSeparators)
{
    ScriptedServer server;
    HttpClient client;
    const std::string path = Vantrel::UpdateManager::ResourcePath("a/b?c d", "soft", "windows", "latest");
    client.Open(server.BaseAddress() + path);
    client.Open(HostAndPort(server.Port()));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/api/resources/soft/a%2Fb%3Fc%20d/windows/latest");
    EXPECT_EQ(requests[1].target, "/");
}

TEST(HttpClientAddress, LineBreaksInThePathCannotAddHeaders)
{
    ScriptedServer server;
    HttpClient client;
    for (const char* path : {"/api\r\nX-Injected: yes", "/api\nX-Injected: yes", "/api\rX-Injected: yes"})
        client.Open(server.BaseAddress() + path);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/api%0D%0AX-Injected:%20yes");
    EXPECT_EQ(requests[1].target, "/api%0AX-Injected:%20yes");
    EXPECT_EQ(requests[2].target, "/api%0DX-Injected:%20yes");
    for (const auto& request : requests)
        EXPECT_FALSE(request.headers.has("X-Injected")) << request.target;
}

TEST(HttpClientAddress, BasicAuthenticationNeverLogsThePassword)
{
    ScriptedServer server;
    server.AnswerPath("/private", ScriptedReply::Ok("for alice"));
    RefusingPort refusing;
    WebLog log;
    HttpClient client;
    client.Open("http://alice:s3cret@" + HostAndPort(server.Port()) + "/private");
    EXPECT_EQ(ReadToEnd(client), "for alice");
    client.Open("bob@" + HostAndPort(server.Port()) + "/private");
    client.Open("http://alice:s3cret@" + HostAndPort(refusing.Port()) + "/private");
    EXPECT_EQ(client.GetState(), TransferState::ConnectionFailed);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].headers.get("Authorization", ""), "Basic YWxpY2U6czNjcmV0"); // alice:s3cret
    EXPECT_EQ(requests[1].headers.get("Authorization", ""), "Basic Ym9iOg==");         // bob, no password

    const std::string text = log.Text();
    EXPECT_EQ(CountOf(text, "| debug  | Authenticate with alice\n"), 2u) << text;
    EXPECT_EQ(CountOf(text, "| debug  | Authenticate with bob\n"), 1u) << text;
    EXPECT_EQ(CountOf(text, "| debug  | Request URI: http://" + HostAndPort(server.Port()) + "/private\n"), 2u) << text;
    EXPECT_EQ(CountOf(text, "| debug  | Response Header: HTTP/1.1 200 OK"), 2u) << text;
    EXPECT_EQ(CountOf(text, "| error  | Error connecting to http://" + HostAndPort(refusing.Port()) + "/private : "), 1u)
        << text;
    for (const char* secret : {"s3cret", "alice:", "alice@", "bob@"})
        EXPECT_EQ(CountOf(text, secret), 0u) << secret << " in\n" << text;
}

TEST(HttpClientAddress, MalformedAddressRaisesInOpenAndFailsGetJson)
{
    RefusingPort port; // should an address pass after all, nothing listens there
    const std::string hostAndPort = HostAndPort(port.Port());
    const std::pair<std::string, std::string> cases[] = {
        {"http://alice:s3cret@127.0.0.1:99999/x", "http://127.0.0.1:99999/x"},           // port out of range
        {"http://alice:s3cret@" + hostAndPort + "/a%zz", "http://" + hostAndPort + "/a%zz"}, // bad escape
        {"alice:s3cret@127.0.0.1:port/x", "127.0.0.1:port/x"},                            // port not a number
    };
    for (const auto& [address, shown] : cases) {
        SCOPED_TRACE(address);
        HttpClient client;
        EXPECT_THROW(client.Open(address), Poco::SyntaxException);

        WebLog log;
        boost::property_tree::ptree tree;
        EXPECT_FALSE(client.GetJson(address, tree));
        const std::string text = log.Text();
        EXPECT_EQ(CountOf(text, "| web             | error  | Invalid address " + shown + " : "), 1u) << text;
        for (const char* secret : {"s3cret", "alice"})
            EXPECT_EQ(CountOf(text, secret), 0u) << secret << " in\n" << text;
    }
}

// The test's own resolver: "updates.test" stands for `addresses`, in that order.
NameResolver Resolving(std::vector<std::string> addresses)
{
    return [addresses = std::move(addresses)](const std::string& host) {
        EXPECT_EQ(host, "updates.test");
        std::vector<Poco::Net::IPAddress> resolved;
        for (const std::string& address : addresses)
            resolved.emplace_back(address);
        return resolved;
    };
}

std::string SocketAddressText(const std::string& host, std::uint16_t port)
{
    return Poco::Net::SocketAddress(host, port).toString();
}

// A server on one address and a silent port on another, at the server's port: the system picks that port
// for the server alone, and another socket may hold it on the second address (a connection's local port
// from the same range), so the pair is made again on another port then.
struct ServerBesideSilentPort {
    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<SilentPort> silent;
};

ServerBesideSilentPort MakeServerBesideSilentPort(const std::string& serverAt, const std::string& silentAt)
{
    constexpr int kPortsTried = 32;
    for (int attempt = 0; attempt < kPortsTried; ++attempt) {
        auto server = std::make_unique<ScriptedServer>(serverAt);
        if (auto silent = SilentPort::IfFree(silentAt, server->Port()))
            return {std::move(server), std::move(silent)};
    }
    ADD_FAILURE() << "no port of " << serverAt << " was free on " << silentAt << " too";
    return {};
}

// A name that stands for several addresses: each is tried in the resolver's order, whatever its family,
// until one answers; one that never answers is left after its own connect limit. The request names the host
// as the address does.
TEST(HttpClientAddress, EachAddressOfANameIsTriedInTheResolversOrderUntilOneAnswers)
{
    struct Case {
        const char* name;
        const char* serverAt;
        const char* silentAt;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"a silent IPv4 address before one that answers", "127.0.0.2", "127.0.0.1", {"127.0.0.1", "127.0.0.2"}},
        {"a silent IPv4 address before an IPv6 one that answers", "::1", "127.0.0.2", {"127.0.0.2", "::1"}},
        {"an IPv6 address that answers before a silent IPv4 one", "::1", "127.0.0.2", {"::1", "127.0.0.2"}},
        {"a silent IPv6 address before an IPv4 one that answers", "127.0.0.1", "::1", {"::1", "127.0.0.1"}},
    };
    HttpLimits limits;
    limits.timeout = std::chrono::seconds(1);
    for (const auto& [name, serverAt, silentAt, order] : cases) {
        SCOPED_TRACE(name);
        const auto [listening, silent] = MakeServerBesideSilentPort(serverAt, silentAt);
        ASSERT_TRUE(listening && silent);
        ScriptedServer& server = *listening;
        server.AnswerPath("/file", ScriptedReply::Ok("answer"));
        const std::string hostAndPort = "updates.test:" + std::to_string(server.Port());
        WebLog log("info");
        HttpClient client(limits);
        client.SetNameResolver(Resolving(order));
        client.Open("http://" + hostAndPort + "/file");
        EXPECT_TRUE(client.IsOk()) << log.Text();
        EXPECT_EQ(ReadToEnd(client), "answer");
        EXPECT_EQ(client.GetState(), TransferState::Finished);
        const auto requests = server.Requests();
        EXPECT_EQ(requests.size(), 1u);
        for (const auto& request : requests)
            EXPECT_EQ(request.headers.get("Host", ""), hostAndPort);
        const bool silentFirst = order.front() == silentAt;
        EXPECT_EQ(CountOf(log.Text(), "| info   | No connection to " + SocketAddressText(silentAt, server.Port()) +
                                          " (Timeout: connect timed out"),
                  silentFirst ? 1u : 0u)
            << log.Text();
    }
}

// A stop ends the request at once on whichever address it is: here the second, after the first refused,
// while its server keeps the answer back for longer than the test runs.
TEST(HttpClientAddress, StopEndsTheRequestOnTheAddressAfterOneThatRefused)
{
    ScriptedServer server("127.0.0.1");
    ScriptedReply late = ScriptedReply::Ok("late");
    late.delayBeforeHeader = std::chrono::seconds(60);
    server.AnswerPath("/file", late);
    HttpLimits limits;
    limits.timeout = std::chrono::seconds(60);
    limits.rateWindow = std::chrono::seconds(60);
    HttpClient client(limits);
    client.SetNameResolver(Resolving({"127.0.0.3", "127.0.0.1"})); // nothing listens on 127.0.0.3
    const std::string address = "http://updates.test:" + std::to_string(server.Port()) + "/file";
    WebLog log;
    std::thread opening([&] { client.Open(address); });
    const bool requested = WaitUntil([&] { return !server.Requests().empty(); });
    const auto stop = std::chrono::steady_clock::now();
    client.Interrupt();
    opening.join();
    ASSERT_TRUE(requested) << log.Text();
    EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::seconds(5)) << "held until the receive's own timeout";
    EXPECT_EQ(client.GetState(), TransferState::ConnectionFailed);
    const std::string text = log.Text();
    EXPECT_EQ(CountOf(text, "| info   | No connection to 127.0.0.3:" + std::to_string(server.Port()) +
                                " (Connection refused: 127.0.0.3:"),
              1u)
        << text;
    EXPECT_EQ(CountOf(text, "| error  | Error connecting to " + address + " : I/O error: interrupted\n"), 1u) << text;
}

class HttpClientTls : public ::testing::Test {
protected:
    TempFolder mFolder;
};

TEST_F(HttpClientTls, UntrustedCertificateFailsTheHandshake)
{
    const auto certificate = MakeSelfSignedCertificate(mFolder, "127.0.0.1");
    TlsTestServer server(certificate.certificate, certificate.privateKey, "secret page");
    const std::string address = "https://" + HostAndPort(server.Port()) + "/page";
    WebLog log;
    HttpClient client;
    client.Open(address);
    EXPECT_FALSE(client.IsOk());
    EXPECT_EQ(client.GetState(), TransferState::ConnectionFailed);
    EXPECT_EQ(server.Requests(), 0);

    const std::string text = log.Text();
    EXPECT_EQ(CountOf(text, "| debug  | Request URI: " + address + "\n"), 1u) << text;
    EXPECT_EQ(CountOf(text, "| error  | Error connecting to " + address + " : "), 1u) << text;
}

TEST_F(HttpClientTls, TrustedCertificateForTheHostIsFetchedOverTls)
{
    const auto certificate = MakeSelfSignedCertificate(mFolder, "127.0.0.1");
    TlsTestServer server(certificate.certificate, certificate.privateKey, "secret page");
    ScopedEnvironment trusted("SSL_CERT_FILE", certificate.certificate.c_str());
    HttpClient client;
    client.Open("https://" + HostAndPort(server.Port()) + "/page");
    ASSERT_TRUE(client.IsOk());
    EXPECT_EQ(ReadToEnd(client), "secret page");
    EXPECT_EQ(server.Requests(), 1);
}

// A server that drips its handshake is held to the one deadline of the request, which starts before the
// connect: the query ends there, as one whose header does not come, not when the server is done.
TEST_F(HttpClientTls, HandshakeThatDripsEndsTheQueryAtItsDeadline)
{
    ScriptedServer server;
    server.DripOnNextConnection(SlowTlsRecord(60), std::chrono::milliseconds(100)); // 6.5 s of handshake
    const std::string address = "https://" + HostAndPort(server.Port()) + "/api";
    WebLog log("error");
    HttpLimits limits;
    limits.answerDeadline = std::chrono::milliseconds(800);
    HttpClient client(limits);
    boost::property_tree::ptree tree;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.GetJson(address, tree));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(client.GetState(), TransferState::ConnectionFailed) << "the query's caller says it could not connect";
    EXPECT_GE(took, limits.answerDeadline);
    EXPECT_LT(took, std::chrono::seconds(4)) << "held until the server's last byte";
    EXPECT_EQ(CountOf(log.Text(), "| error  | Error connecting to " + address +
                                      " : Timeout: no complete response header in time\n"),
              1u)
        << log.Text();
}

// Over TLS a receive waits for a whole record. A record whose bytes drip is cut off as slow plain bytes
// are, within about two windows, not once the server is done.
TEST_F(HttpClientTls, BodyThatDripsIsCutOffWithinTwoWindowsOverEitherScheme)
{
    const auto certificate = MakeSelfSignedCertificate(mFolder, "127.0.0.1");
    ScopedEnvironment trusted("SSL_CERT_FILE", certificate.certificate.c_str());
    const std::string body = PatternBytes(600);
    DrippingTlsServer tls(certificate, body, {1, std::chrono::milliseconds(40)}); // 25 s for the record
    ScriptedServer plain;
    ScriptedReply trickle = ScriptedReply::Ok(body);
    trickle.bytesPerSecond = 25;
    plain.AnswerNext(trickle);
    HttpLimits limits;
    limits.minimumBytes = 1024;
    limits.rateWindow = std::chrono::milliseconds(1500);
    for (const std::string& address : {"https://" + HostAndPort(tls.Port()) + "/setup.exe", plain.BaseAddress() + "/setup.exe"}) {
        SCOPED_TRACE(address);
        WebLog log("error");
        HttpClient client(limits);
        const auto start = std::chrono::steady_clock::now();
        client.Open(address);
        ASSERT_TRUE(client.IsOk());
        const std::string received = ReadToEnd(client);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(client.GetState(), TransferState::Incomplete);
        EXPECT_LT(took, std::chrono::seconds(10)) << "held until the server's last byte";
        EXPECT_EQ(received, body.substr(0, received.size()));
        EXPECT_EQ(CountOf(log.Text(), "| error  | Transfer too slow: "), 1u) << log.Text();
    }
}

// The bytes of a record count as they come: one that takes several windows to arrive, well above the
// minimum all along, is read whole.
TEST_F(HttpClientTls, SlowRecordThatMovesEnoughIsReadWhole)
{
    const auto certificate = MakeSelfSignedCertificate(mFolder, "127.0.0.1");
    ScopedEnvironment trusted("SSL_CERT_FILE", certificate.certificate.c_str());
    const std::string body = PatternBytes(16'000);
    DrippingTlsServer tls(certificate, body, {128, std::chrono::milliseconds(20)}); // 2.5 s, 6 KiB a window
    HttpLimits limits;
    limits.minimumBytes = 256;
    limits.rateWindow = std::chrono::seconds(1);
    WebLog log("error");
    HttpClient client(limits);
    client.Open("https://" + HostAndPort(tls.Port()) + "/setup.exe");
    ASSERT_TRUE(client.IsOk()) << log.Text();
    EXPECT_EQ(ReadToEnd(client), body) << log.Text();
    EXPECT_EQ(client.GetState(), TransferState::Finished);
}

TEST_F(HttpClientTls, TrustedCertificateForAnotherHostFailsTheHandshake)
{
    const auto certificate = MakeSelfSignedCertificate(mFolder, "127.0.0.2");
    TlsTestServer server(certificate.certificate, certificate.privateKey, "secret page");
    ScopedEnvironment trusted("SSL_CERT_FILE", certificate.certificate.c_str());
    HttpClient client;
    client.Open("https://" + HostAndPort(server.Port()) + "/page");
    EXPECT_FALSE(client.IsOk());
    EXPECT_EQ(client.GetState(), TransferState::ConnectionFailed);
    EXPECT_EQ(server.Requests(), 0);
}

} // namespace

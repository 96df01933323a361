#include "DownloaderBackgrounder.h"
#include "DrippingTlsServer.h"
#include "FileDigest.h"
#include "servers/ResourcesServer.h"
#include "servers/ScriptedServer.h"
#include "HeldDownloader.h"
#include "HttpClientTestSupport.h"
#include "support/LogTestSupport.h"
#include "support/WaitUntil.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <boost/algorithm/string/case_conv.hpp>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

using namespace Vantrel::Testing;
using namespace Vantrel::UpdateManager;
using Vantrel::Servers::ResourcesServer;
using Vantrel::Servers::ScriptedReply;
using Vantrel::Servers::ScriptedServer;

namespace {

constexpr std::size_t kInstallerSize = 512 * 1024 + 123; // not a whole number of chunks
constexpr std::uint64_t kSlowBytesPerSecond = 256 * 1024;

std::string RandomBytes(std::size_t size)
{
    std::mt19937 generator(20240611);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xff);
    return bytes;
}

std::string Md5Of(const std::string& bytes)
{
    Poco::MD5Engine engine;
    engine.update(bytes);
    return Poco::DigestEngine::digestToHex(engine.digest());
}

// Polls without sleeping until `done` holds, so that a state is seen the moment it changes.
bool WaitFor(const std::function<bool()>& done)
{
    return WaitUntil(done, std::chrono::seconds(20), std::chrono::milliseconds(0));
}

DownloadState WaitUntilFinished(const DownloaderBackgrounder& downloader)
{
    EXPECT_TRUE(WaitFor([&] { return downloader.IsFinished(); })) << "the download never ended";
    return downloader.GetState();
}

// Whether a thread of this process is blocked in a futex wait: a lock that another thread holds.
bool WaitsOnALock(pid_t thread)
{
    std::ifstream call("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    return call >> number && number == SYS_futex;
}

std::string RangeHeaderOf(const Vantrel::Servers::RecordedRequest& request)
{
    return request.headers.get("Range", "(none)");
}


class DownloaderBackgrounderTest : public ::testing::Test {
protected:
    // The installer served by a ResourcesServer; returns its address.
    std::string ServeInstaller()
    {
        folder.Write("releases/setup.exe", installer);
        resources = std::make_unique<ResourcesServer>(folder / "releases");
        return resources->BaseAddress() + "/downloads/setup.exe";
    }

    DownloadRequest RequestFor(const std::string& url, int64_t offset = 0) const
    {
        return DownloadRequest(url, file, md5, static_cast<int64_t>(installer.size()), offset);
    }

    // Waits until a throttled download is under way, then stops it; the state is read the moment it
    // leaves Running.
    void InterruptOnceUnderWay(DownloaderBackgrounder& downloader, const std::function<void()>& stop)
    {
        ASSERT_TRUE(WaitFor([&] { return downloader.GetProgress() > 0.05; }));
        stop();
        ASSERT_TRUE(WaitFor([&] { return downloader.GetState() != DownloadState::Running; }));
    }

    TempFolder folder;
    const std::string installer = RandomBytes(kInstallerSize);
    const std::string md5 = Md5Of(installer);
    const std::string file = folder / "setup.exe";
    std::unique_ptr<ResourcesServer> resources;
};

TEST_F(DownloaderBackgrounderTest, FreshDownloadIsVerifiedWithOrWithoutScheme)
{
    const std::string url = ServeInstaller();
    const std::string addresses[] = {url, url.substr(std::string("http://").size())};
    for (const auto& address : addresses) {
        SCOPED_TRACE(address);
        std::filesystem::remove(file);
        DownloaderBackgrounder downloader("soft-ABC");
        downloader.Download(RequestFor(address));
        ASSERT_EQ(WaitUntilFinished(downloader), DownloadState::Verified);
        EXPECT_EQ(ReadFile(file), installer);
        EXPECT_EQ(downloader.GetChecksum(), md5);
        EXPECT_EQ(downloader.GetProgress(), 1.0);
    }
}

TEST_F(DownloaderBackgrounderTest, LogsStartAndEndWithThePathQuotedAndNoCredentials)
{
    CapturedOutput output;
    FreshEngine(folder, "download debug\n");
    const std::string url = ServeInstaller();
    const std::string quotable = folder / "set&up \"1\".exe";
    {
        DownloaderBackgrounder downloader("soft-ABC");
        downloader.Download(DownloadRequest("http://user:secret@" + url.substr(std::string("http://").size()),
                                            quotable, md5, static_cast<int64_t>(installer.size()), 0));
        EXPECT_EQ(WaitUntilFinished(downloader), DownloadState::Verified);
    }
    EndEngine();
    const std::string text = output.Text();
    const std::string quoted = "\"" + folder.Path() + "/set&&up &\"1&\".exe\"";
    EXPECT_EQ(CountOf(text, "| download        | info   | HttpDownload Start " + url + " -> " + quoted +
                                " (expected size: " + std::to_string(installer.size()) + ", checksum: " + md5 + "\n"),
              1u)
        << text;
    EXPECT_EQ(CountOf(text, "| download        | info   | Download complete (" + quoted + ")\n"), 1u) << text;
    EXPECT_EQ(CountOf(text, "| download        | debug  | Checksum : '" + md5 + "'. Expected: '" + md5 + "'\n"), 1u)
        << text;
    EXPECT_EQ(CountOf(text, "secret"), 0u) << text;
}

TEST_F(DownloaderBackgrounderTest, ResumesFromTheBytesOnDisk)
{
    constexpr int64_t kOffset = 1000;
    ScriptedServer server;
    ScriptedReply part = ScriptedReply::RestFrom(installer, kOffset);
    part.delayBeforeHeader = std::chrono::milliseconds(300);
    server.AnswerPath("/setup.exe", part);
    folder.Write("setup.exe", installer.substr(0, kOffset));

    DownloaderBackgrounder downloader("soft-ABC");
    downloader.Download(RequestFor(server.BaseAddress() + "/setup.exe", kOffset));
    ASSERT_TRUE(WaitFor([&] { return downloader.GetProgress() > 0.0; }));
    EXPECT_DOUBLE_EQ(downloader.GetProgress(), static_cast<double>(kOffset) / installer.size())
        << "while the answer is still on its way";
    ASSERT_EQ(WaitUntilFinished(downloader), DownloadState::Verified);
    EXPECT_EQ(ReadFile(file), installer);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(RangeHeaderOf(server.Requests()[0]), "bytes=1000-");
}

TEST_F(DownloaderBackgrounderTest, BytesOnDiskThatDoNotMatchTheOffsetAreThrownAway)
{
    const std::optional<std::string> onDisk[] = {std::string(1200, 'x'), std::nullopt};
    for (const auto& bytes : onDisk) {
        SCOPED_TRACE(bytes ? "1200 bytes on disk" : "no file");
        std::filesystem::remove(file);
        if (bytes)
            folder.Write("setup.exe", *bytes);
        ScriptedServer server;
        server.AnswerPath("/setup.exe", ScriptedReply::Ok(installer));
        DownloaderBackgrounder downloader("soft-ABC");
        downloader.Download(RequestFor(server.BaseAddress() + "/setup.exe", 1000));
        ASSERT_EQ(WaitUntilFinished(downloader), DownloadState::Verified);
        EXPECT_EQ(ReadFile(file), installer);
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(RangeHeaderOf(server.Requests()[0]), "(none)");
    }
}

// A resume that starts as soon as the state leaves Running must find every byte of the interrupted
// transfer on disk, or it would throw the partial file away and start over.
TEST_F(DownloaderBackgrounderTest, StoppedDownloadKeepsItsBytesAndResumesAtOnce)
{
    ScriptedServer server;
    ScriptedReply slow = ScriptedReply::Ok(installer);
    slow.bytesPerSecond = kSlowBytesPerSecond;
    server.AnswerNext(slow);
    DownloaderBackgrounder downloader("soft-ABC");
    downloader.Download(RequestFor(server.BaseAddress() + "/setup.exe"));
    InterruptOnceUnderWay(downloader, [&] { downloader.Stop(false); });
    const int64_t onDisk = FileSize(file);
    ASSERT_EQ(downloader.GetState(), DownloadState::Interrupted);
    ASSERT_GT(onDisk, 0);
    ASSERT_LT(onDisk, static_cast<int64_t>(installer.size()));

    server.AnswerNext(ScriptedReply::RestFrom(installer, static_cast<std::size_t>(onDisk)));
    downloader.Download(RequestFor(server.BaseAddress() + "/setup.exe", onDisk));
    ASSERT_EQ(WaitUntilFinished(downloader), DownloadState::Verified);
    EXPECT_EQ(ReadFile(file), installer);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(RangeHeaderOf(server.Requests()[1]), "bytes=" + std::to_string(onDisk) + "-")
        << "only the missing part is asked for";
}

TEST_F(DownloaderBackgrounderTest, ReceiveTimeoutInterruptsAndTheNextDownloadResumes)
{
    constexpr std::size_t kStallAt = 3 * 8192 + 500;
    ScriptedServer server;
    ScriptedReply stalled = ScriptedReply::Ok(installer);
    stalled.stall = Vantrel::Servers::BodyStall{kStallAt, std::chrono::seconds(5)};
    server.AnswerNext(stalled);

    DownloaderBackgrounder downloader("soft-ABC", std::chrono::seconds(1));
    downloader.Download(RequestFor(server.BaseAddress() + "/setup.exe"));
    ASSERT_EQ(WaitUntilFinished(downloader), DownloadState::Interrupted);
    const int64_t onDisk = FileSize(file);
    ASSERT_GT(onDisk, 0);
    ASSERT_LE(onDisk, static_cast<int64_t>(kStallAt));

    server.AnswerNext(ScriptedReply::RestFrom(installer, static_cast<std::size_t>(onDisk)));
    downloader.Download(RequestFor(server.BaseAddress() + "/setup.exe", onDisk));
    ASSERT_EQ(WaitUntilFinished(downloader), DownloadState::Verified);
    EXPECT_EQ(ReadFile(file), installer);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(RangeHeaderOf(server.Requests()[1]), "bytes=" + std::to_string(onDisk) + "-");
}

TEST_F(DownloaderBackgrounderTest, TwoStopsInQuickSuccessionDoNotReachTheNextJob)
{
    const std::string url = ServeInstaller();
    resources->SetThrottle(kSlowBytesPerSecond);
    DownloaderBackgrounder downloader("soft-ABC");
    downloader.Download(RequestFor(url));
    InterruptOnceUnderWay(downloader, [&] {
        downloader.Stop(false);
        downloader.Stop(true);
        EXPECT_TRUE(downloader.IsFinished()) << "a waiting stop returns once the job has ended";
    });
    ASSERT_EQ(downloader.GetState(), DownloadState::Interrupted);

    resources->SetThrottle(0);
    downloader.Download(RequestFor(url, FileSize(file)));
    ASSERT_EQ(WaitUntilFinished(downloader), DownloadState::Verified);
    EXPECT_EQ(ReadFile(file), installer);
}

// A stop that comes between the launch and the start of the job is kept: the job ends Interrupted as it
// starts, without a request, and leaves the file as it found it (missing, or the part of a resume).
TEST_F(DownloaderBackgrounderTest, StopBeforeTheJobStartsEndsItBeforeAnyTransfer)
{
    struct Case {
        const char* name;
        std::optional<std::string> onDisk;
        int stops;
    };
    const Case cases[] = {
        {"fresh download", std::nullopt, 1},
        {"resume, stopped twice", installer.substr(0, 1000), 2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedServer server;
        server.AnswerPath("/setup.exe", ScriptedReply::Ok(installer));
        std::filesystem::remove(file);
        if (test.onDisk)
            folder.Write("setup.exe", *test.onDisk);
        HeldDownloader downloader;
        downloader->Download(RequestFor(server.BaseAddress() + "/setup.exe", test.onDisk ? FileSize(file) : 0));
        for (int stop = 0; stop < test.stops; ++stop)
            downloader->Stop(false);
        downloader.Release();
        EXPECT_EQ(WaitUntilFinished(*downloader), DownloadState::Interrupted);
        EXPECT_TRUE(server.Requests().empty());
        ASSERT_EQ(std::filesystem::exists(file), test.onDisk.has_value());
        if (test.onDisk) {
            EXPECT_EQ(ReadFile(file), *test.onDisk);
        }
    }
}

// A stop counts for the jobs launched before it: one launched after it runs to its end, and only its
// outcome shows, not that of the stopped job before it, also while the later one has yet to start.
TEST_F(DownloaderBackgrounderTest, JobLaunchedAfterAStopRuns)
{
    ScriptedServer server;
    server.AnswerPath("/setup.exe", ScriptedReply::Ok(installer));
    server.AnswerPath("/old.exe", ScriptedReply::Ok(installer));
    HeldDownloader downloader;
    // The stopped job never starts; the later one is seen once the stopped one has ended.
    std::optional<DownloadState> asTheLaterStarts;
    downloader->SetJobStartProbe([&] { asTheLaterStarts = downloader->GetState(); });
    downloader->Download(DownloadRequest(server.BaseAddress() + "/old.exe", folder / "old.exe", md5,
                                         static_cast<int64_t>(installer.size()), 0));
    downloader->Stop(false);
    downloader->Download(RequestFor(server.BaseAddress() + "/setup.exe"));
    downloader.Release();
    downloader.WaitForJobsSent();
    EXPECT_EQ(asTheLaterStarts, DownloadState::Queued) << "the stopped job's end shows";
    ASSERT_EQ(downloader->GetState(), DownloadState::Verified);
    EXPECT_TRUE(ReadFile(file) == installer);
    EXPECT_FALSE(std::filesystem::exists(folder / "old.exe"));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/setup.exe");
}

// A stop that comes as the job starts, before its transfer, ends the transfer at once: the job ends
// Interrupted without a request, however the server would drip. So does one that comes while the client's
// interrupt is being cleared for the job: it is not cleared with it, but waits for the job's start.
TEST_F(DownloaderBackgrounderTest, StopAsTheJobStartsEndsItWithoutARequest)
{
    for (const bool whileCleared : {false, true}) {
        SCOPED_TRACE(whileCleared ? "while the interrupt is cleared" : "once the job may run");
        ScriptedServer server;
        ScriptedReply trickle = ScriptedReply::Ok(installer);
        trickle.bytesPerSecond = 200;
        server.AnswerPath("/setup.exe", trickle);
        DownloaderBackgrounder downloader("soft-ABC");
        std::thread stopper;
        std::atomic<pid_t> stopperThread{0};
        std::atomic<bool> stopped{false};
        if (whileCleared) {
            downloader.SetInterruptClearProbe([&] {
                stopper = std::thread([&] {
                    stopperThread = ::gettid();
                    downloader.Stop(false);
                    stopped = true;
                });
                // Held here until the stop has landed, or waits for a lock that the start holds.
                EXPECT_TRUE(WaitFor([&] { return stopped || (stopperThread != 0 && WaitsOnALock(stopperThread)); }));
            });
            downloader.SetJobStartProbe([&] { stopper.join(); }); // the transfer begins once the stop has landed
        } else {
            downloader.SetJobStartProbe([&] { downloader.Stop(false); });
        }
        downloader.Download(RequestFor(server.BaseAddress() + "/setup.exe"));
        EXPECT_EQ(WaitUntilFinished(downloader), DownloadState::Interrupted);
        EXPECT_TRUE(server.Requests().empty());
        EXPECT_EQ(FileSize(file), 0) << "no body bytes";
    }
}

// A waiting stop while one job runs and another is queued behind it: the running one ends at its next
// chunk, the queued one without a request, and the stop returns once the running one has ended.
TEST_F(DownloaderBackgrounderTest, StopReachesTheRunningJobAndTheOneQueuedBehindIt)
{
    ScriptedServer server;
    ScriptedReply slow = ScriptedReply::Ok(installer);
    slow.bytesPerSecond = 32 * 1024; // 16 s for the whole body: it cannot end before the stop
    server.AnswerPath("/old.exe", slow);
    server.AnswerPath("/setup.exe", ScriptedReply::Ok(installer));
    DownloaderBackgrounder downloader("soft-ABC");
    downloader.Download(DownloadRequest(server.BaseAddress() + "/old.exe", folder / "old.exe", md5,
                                        static_cast<int64_t>(installer.size()), 0));
    ASSERT_TRUE(WaitFor([&] { return downloader.GetProgress() > 0.05; }));
    downloader.Download(RequestFor(server.BaseAddress() + "/setup.exe"));
    downloader.Stop(true);
    EXPECT_LT(FileSize(folder / "old.exe"), static_cast<int64_t>(installer.size())) << "the running job was cut short";
    EXPECT_EQ(WaitUntilFinished(downloader), DownloadState::Interrupted);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(DownloaderBackgrounderTest, RefusedOrUnreachableServer)
{
    struct Case {
        const char* name;
        std::optional<ScriptedReply> reply; // none: nothing listens
        DownloadState expected;
    };
    const Case cases[] = {
        {"not found", ScriptedReply::WithStatus(404, "missing"), DownloadState::Failed},
        {"server error", ScriptedReply::WithStatus(500, "boom"), DownloadState::Failed},
        {"unreachable", std::nullopt, DownloadState::Interrupted},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::filesystem::remove(file);
        ScriptedServer server;
        RefusingPort refusing;
        const uint16_t port = test.reply ? server.Port() : refusing.Port();
        if (test.reply)
            server.AnswerNext(*test.reply);
        DownloaderBackgrounder downloader("soft-ABC");
        downloader.Download(RequestFor("http://127.0.0.1:" + std::to_string(port) + "/setup.exe"));
        EXPECT_EQ(WaitUntilFinished(downloader), test.expected);
        EXPECT_TRUE(std::filesystem::exists(file)) << "the file is opened before the request";
    }
}

TEST_F(DownloaderBackgrounderTest, DroppedConnectionIsAnInterruptionThatResumes)
{
    ScriptedServer server;
    ScriptedReply cut = ScriptedReply::Ok(installer);
    cut.closeAfterBytes = 10000;
    server.AnswerNext(cut);
    const std::string rest = installer.substr(10000);
    server.AnswerNext(ScriptedReply::PartialContent(
        rest, "bytes 10000-" + std::to_string(installer.size() - 1) + "/" + std::to_string(installer.size())));

    DownloaderBackgrounder downloader("soft-ABC");
    downloader.Download(RequestFor(server.BaseAddress() + "/setup.exe"));
    EXPECT_EQ(WaitUntilFinished(downloader), DownloadState::Interrupted);
    EXPECT_EQ(FileSize(file), 10000) << "the partial file stays for the resume";

    downloader.Download(RequestFor(server.BaseAddress() + "/setup.exe", 10000));
    EXPECT_EQ(WaitUntilFinished(downloader), DownloadState::Verified);
    EXPECT_EQ(ReadFile(file), installer);
    EXPECT_EQ(server.Requests().back().headers.get("Range", ""), "bytes=10000-");
}

// A server that ignores the range and sends the whole body: the body must not land behind the bytes
// already on disk, whatever they hold.
TEST_F(DownloaderBackgrounderTest, WholeBodyForARangedRequestStartsTheFileOver)
{
    ScriptedServer server;
    server.AnswerPath("/setup.exe", ScriptedReply::Ok(installer));
    folder.Write("setup.exe", std::string(1000, 'x'));

    DownloaderBackgrounder downloader("soft-ABC");
    downloader.Download(RequestFor(server.BaseAddress() + "/setup.exe", 1000));
    ASSERT_EQ(WaitUntilFinished(downloader), DownloadState::Verified);
    EXPECT_EQ(ReadFile(file), installer);
    EXPECT_EQ(downloader.GetProgress(), 1.0);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(RangeHeaderOf(server.Requests()[0]), "bytes=1000-");
}

TEST_F(DownloaderBackgrounderTest, RangeNotSatisfiableForAWholeFileKeepsIt)
{
    ScriptedServer server;
    server.AnswerPath("/setup.exe", ScriptedReply::RangeNotSatisfiable("bytes */" + std::to_string(installer.size())));
    folder.Write("setup.exe", installer);

    DownloaderBackgrounder downloader("soft-ABC");
    downloader.Download(RequestFor(server.BaseAddress() + "/setup.exe", static_cast<int64_t>(installer.size())));
    ASSERT_EQ(WaitUntilFinished(downloader), DownloadState::Verified);
    EXPECT_EQ(ReadFile(file), installer);
}

TEST_F(DownloaderBackgrounderTest, ChecksumThatIsMissingOrDiffersFails)
{
    struct Case {
        std::string expected;
        std::string line;
    };
    const Case cases[] = {
        {boost::algorithm::to_upper_copy(md5), "| download        | error  | Bad checksum for " + file + "\n"},
        {Md5Of("other"), "| download        | error  | Bad checksum for " + file + "\n"},
        {"", "| download        | warning | No expected checksum for " + file + ". Can't verify download.\n"},
    };
    const std::string url = ServeInstaller();
    for (const auto& test : cases) {
        SCOPED_TRACE("expected checksum '" + test.expected + "'");
        std::filesystem::remove(file);
        CapturedOutput output;
        FreshEngine(folder, "download warning\n");
        {
            DownloaderBackgrounder downloader("soft-ABC");
            downloader.Download(DownloadRequest(url, file, test.expected, 0, 0));
            EXPECT_EQ(WaitUntilFinished(downloader), DownloadState::Failed);
        }
        EndEngine();
        EXPECT_EQ(ReadFile(file), installer) << "the file stays on disk";
        EXPECT_EQ(CountOf(output.Text(), test.line), 1u) << output.Text();
    }
}

// The body goes into the file only where it belongs: a part from another offset than the one asked for
// is not appended; the file starts over from byte 0.
TEST_F(DownloaderBackgrounderTest, PartFromAnotherOffsetStartsTheFileOver)
{
    struct Case {
        const char* name;
        ScriptedReply first;
        std::size_t requests;
    };
    const Case cases[] = {
        {"part from byte 2000", ScriptedReply::RestFrom(installer, 2000), 2},
        {"part from byte 0", ScriptedReply::RestFrom(installer, 0), 1},
        {"unreadable Content-Range", ScriptedReply::PartialContent(installer.substr(1000), "bytes x-y/z"), 2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        folder.Write("setup.exe", installer.substr(0, 1000));
        ScriptedServer server;
        server.AnswerNext(test.first);
        server.AnswerNext(ScriptedReply::Ok(installer));
        DownloaderBackgrounder downloader("soft-ABC");
        downloader.Download(RequestFor(server.BaseAddress() + "/setup.exe", 1000));
        ASSERT_EQ(WaitUntilFinished(downloader), DownloadState::Verified);
        EXPECT_EQ(ReadFile(file), installer);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), test.requests);
        EXPECT_EQ(RangeHeaderOf(requests.back()), test.requests == 1 ? "bytes=1000-" : "(none)");
    }
}

// A server may announce or send more than the release holds: the transfer stops there and fails, and
// what it wrote is removed; a length that cannot be added to the offset is refused before any byte.
TEST_F(DownloaderBackgrounderTest, BodyBeyondTheDeclaredSizeFails)
{
    const std::string tooLong = installer + std::string(600 * 1024, 'x');
    ScriptedReply unknownLength = ScriptedReply::Ok(tooLong);
    unknownLength.framing = Vantrel::Servers::BodyFraming::CloseDelimited;
    ScriptedReply chunked = ScriptedReply::Ok(tooLong);
    chunked.framing = Vantrel::Servers::BodyFraming::Chunked;
    chunked.chunkSize = 64 * 1024;
    ScriptedReply hugeLength = ScriptedReply::PartialContent("", "bytes 1000-2000/9223372036854775807");
    hugeLength.framing = Vantrel::Servers::BodyFraming::CloseDelimited;
    hugeLength.headers.emplace_back("Content-Length", "9223372036854775807");
    struct Case {
        const char* name;
        ScriptedReply reply;
        int64_t offset;
        bool fileStays;
        std::string line;
    };
    const Case cases[] = {
        {"no length", unknownLength, 0, false, "| error  | The server sends more than the " + std::to_string(installer.size())},
        {"chunked", chunked, 0, false, "| error  | The server sends more than the "},
        {"announced", ScriptedReply::Ok(tooLong), 0, true, "| error  | The server announces " + std::to_string(tooLong.size())},
        {"length overflows the offset", hugeLength, 1000, true, "| error  | Bad response header: Content-Length: 9223372036854775807"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::filesystem::remove(file);
        if (test.offset > 0)
            folder.Write("setup.exe", installer.substr(0, static_cast<std::size_t>(test.offset)));
        CapturedOutput output;
        FreshEngine(folder, "download error\nweb error\n");
        ScriptedServer server;
        server.AnswerNext(test.reply);
        {
            DownloaderBackgrounder downloader("soft-ABC");
            downloader.Download(RequestFor(server.BaseAddress() + "/setup.exe", test.offset));
            EXPECT_EQ(WaitUntilFinished(downloader), DownloadState::Failed);
        }
        EndEngine();
        EXPECT_EQ(CountOf(output.Text(), test.line), 1u) << output.Text();
        EXPECT_EQ(std::filesystem::exists(file), test.fileStays);
        if (test.fileStays)
            EXPECT_LE(FileSize(file), test.offset) << "nothing of the body was written";
    }
}

// A file system that refuses the bytes (here a file-size limit) ends the download Failed with the
// system's reason, instead of reading the rest of the body into nowhere.
TEST_F(DownloaderBackgrounderTest, RefusedWriteFailsWithTheSystemsReason)
{
    const std::string url = ServeInstaller();
    CapturedOutput output;
    FreshEngine(folder, "download error\n");
    {
        struct FileSizeLimit {
            rlimit saved{};
            void (*savedHandler)(int) = nullptr;
            FileSizeLimit(rlim_t bytes)
            {
                savedHandler = std::signal(SIGXFSZ, SIG_IGN);
                ::getrlimit(RLIMIT_FSIZE, &saved);
                rlimit limited = saved;
                limited.rlim_cur = bytes;
                ::setrlimit(RLIMIT_FSIZE, &limited);
            }
            ~FileSizeLimit()
            {
                ::setrlimit(RLIMIT_FSIZE, &saved);
                std::signal(SIGXFSZ, savedHandler);
            }
        } limit(100 * 1024);
        DownloaderBackgrounder downloader("soft-ABC");
        downloader.Download(RequestFor(url));
        EXPECT_EQ(WaitUntilFinished(downloader), DownloadState::Failed);
    }
    EndEngine();
    EXPECT_EQ(CountOf(output.Text(), "| download        | error  | Cannot write " + file + ": File too large\n"), 1u)
        << output.Text();
    EXPECT_LT(resources->Counters().bytesSent, installer.size() + 1) << "the transfer ends at the failed write";
}

// A file that changes under the download (another program appending to it) fails the size test.
TEST_F(DownloaderBackgrounderTest, FileThatGrowsMeanwhileFailsTheSizeTest)
{
    ScriptedServer server;
    ScriptedReply late = ScriptedReply::Ok(installer);
    late.delayBeforeHeader = std::chrono::milliseconds(300);
    server.AnswerNext(late);
    CapturedOutput output;
    FreshEngine(folder, "download error\n");
    {
        DownloaderBackgrounder downloader("soft-ABC");
        downloader.Download(RequestFor(server.BaseAddress() + "/setup.exe"));
        ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 1; }));
        std::ofstream(file, std::ios::app) << "0123456789";
        EXPECT_EQ(WaitUntilFinished(downloader), DownloadState::Failed);
    }
    EndEngine();
    EXPECT_EQ(CountOf(output.Text(), "| download        | error  | The size of " + file + " is " +
                                         std::to_string(installer.size() + 10) + " while " +
                                         std::to_string(installer.size()) + " is expected\n"),
              1u)
        << output.Text();
}

// A server that trickles its body, or drips its header, its TLS handshake or a TLS record of its body, is
// given up once it moves less than the minimum over the window counted from before the connect; the bytes
// that came stay for a resume.
TEST_F(DownloaderBackgrounderTest, TransferBelowTheMinimumRateIsAnInterruption)
{
    const auto certificate = MakeSelfSignedCertificate(folder, "127.0.0.1");
    ScopedEnvironment trusted("SSL_CERT_FILE", certificate.certificate.c_str());
    DrippingTlsServer recordDrip(certificate, installer.substr(0, 400), {1, std::chrono::milliseconds(40)}); // 17 s
    ScriptedReply trickle = ScriptedReply::Ok(installer);
    trickle.bytesPerSecond = 200;
    ScriptedReply headerDrip = ScriptedReply::Ok(installer);
    headerDrip.headerByteInterval = std::chrono::milliseconds(200);
    // Each scripts the server and answers the address to download from.
    const auto answer = [](const ScriptedReply& reply) {
        return [reply](ScriptedServer& server) {
            server.AnswerNext(reply);
            return server.BaseAddress() + "/setup.exe";
        };
    };
    const std::pair<const char*, std::function<std::string(ScriptedServer&)>> cases[] = {
        {"body trickle", answer(trickle)},
        {"header drip", answer(headerDrip)},
        {"handshake drip",
         [](ScriptedServer& server) {
             server.DripOnNextConnection(SlowTlsRecord(200), std::chrono::milliseconds(100)); // 20 s of handshake
             return "https://127.0.0.1:" + std::to_string(server.Port()) + "/setup.exe";
         }},
        {"TLS record drip",
         [&](ScriptedServer&) { return "https://127.0.0.1:" + std::to_string(recordDrip.Port()) + "/setup.exe"; }},
    };
    for (const auto& [name, serve] : cases) {
        SCOPED_TRACE(name);
        std::filesystem::remove(file);
        ScriptedServer server;
        const std::string url = serve(server);
        HttpLimits limits;
        limits.minimumBytes = 1024;
        limits.rateWindow = std::chrono::milliseconds(600);
        DownloaderBackgrounder downloader("soft-ABC", limits);
        const auto start = std::chrono::steady_clock::now();
        downloader.Download(RequestFor(url));
        EXPECT_EQ(WaitUntilFinished(downloader), DownloadState::Interrupted);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_LT(FileSize(file), static_cast<int64_t>(installer.size()));
    }
}

// A stop ends the transfer at once, whatever the server does meanwhile, without waiting for a window, a
// receive timeout or a connect's timeout; the bytes that came stay, and the next download resumes from them.
TEST_F(DownloaderBackgrounderTest, StopEndsTheTransferAtOnceWhateverTheServerDoes)
{
    const auto certificate = MakeSelfSignedCertificate(folder, "127.0.0.1");
    ScopedEnvironment trusted("SSL_CERT_FILE", certificate.certificate.c_str());
    DrippingTlsServer recordDrip(certificate, installer.substr(0, 400), {1, std::chrono::milliseconds(40)}); // 17 s
    ScriptedReply stalled = ScriptedReply::Ok(installer);
    stalled.stall = Vantrel::Servers::BodyStall{20'000, std::chrono::seconds(30)};
    const SilentPort silent;
    const std::string url = ServeInstaller();
    struct Case {
        const char* name;
        std::function<std::string(ScriptedServer&)> serve; // answers the address to download from
        std::function<bool(const ScriptedServer&)> underWay;
    };
    const Case cases[] = {
        {"connect that gets no answer",
         [&](ScriptedServer&) { return "127.0.0.1:" + std::to_string(silent.Port()) + "/setup.exe"; },
         [&](const ScriptedServer&) { return silent.ConnectInProgress(); }},
        {"TLS record drip",
         [&](ScriptedServer&) { return "https://127.0.0.1:" + std::to_string(recordDrip.Port()) + "/setup.exe"; },
         [&](const ScriptedServer&) { return recordDrip.Dripping(); }},
        {"TLS handshake drip",
         [](ScriptedServer& server) {
             server.DripOnNextConnection(SlowTlsRecord(200), std::chrono::milliseconds(100)); // 20 s
             return "https://127.0.0.1:" + std::to_string(server.Port()) + "/setup.exe";
         },
         [](const ScriptedServer& server) { return server.AcceptedConnections() == 1; }},
        {"body stall",
         [&](ScriptedServer& server) {
             server.AnswerNext(stalled);
             return server.BaseAddress() + "/setup.exe";
         },
         [](const ScriptedServer& server) { return server.Requests().size() == 1; }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::filesystem::remove(file);
        ScriptedServer server;
        DownloaderBackgrounder downloader("soft-ABC"); // the default window and receive timeout
        downloader.Download(RequestFor(test.serve(server)));
        ASSERT_TRUE(WaitFor([&] { return test.underWay(server); }));
        const auto start = std::chrono::steady_clock::now();
        downloader.Stop(true);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(downloader.GetState(), DownloadState::Interrupted);
        const int64_t onDisk = FileSize(file);
        EXPECT_EQ(ReadFile(file), installer.substr(0, static_cast<std::size_t>(onDisk)));

        downloader.Download(RequestFor(url, onDisk));
        EXPECT_EQ(WaitUntilFinished(downloader), DownloadState::Verified) << "the stop reached the next job";
        EXPECT_EQ(ReadFile(file), installer);
    }
}

// A stop that comes while the bytes already on disk are hashed ends the job without a request.
TEST_F(DownloaderBackgrounderTest, StopWhileHashingTheBytesOnDiskInterrupts)
{
    // Sparse, so that it takes no room, and large enough that hashing it takes a good second.
    constexpr int64_t kOnDisk = 2LL * 1024 * 1024 * 1024;
    std::filesystem::resize_file(folder.Write("setup.exe", ""), kOnDisk);
    ScriptedServer server;
    DownloaderBackgrounder downloader("soft-ABC");
    downloader.Download(DownloadRequest(server.BaseAddress() + "/setup.exe", file, md5, 2 * kOnDisk, kOnDisk));
    ASSERT_TRUE(WaitFor([&] { return downloader.GetState() == DownloadState::Running; }));
    downloader.Stop(true);
    EXPECT_EQ(downloader.GetState(), DownloadState::Interrupted);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(FileSize(file), kOnDisk);
}

// Nothing would ever end an ftp download: it fails at once, so that the window can say so.
TEST_F(DownloaderBackgrounderTest, FtpAddressFailsAndTransfersNothing)
{
    ScriptedServer server;
    for (const char* scheme : {"ftp://", "FTP://"}) {
        DownloaderBackgrounder downloader("soft-ABC");
        downloader.Download(RequestFor(scheme + std::string("127.0.0.1:") + std::to_string(server.Port()) + "/setup.exe"));
        EXPECT_TRUE(downloader.IsFinished()) << scheme;
        EXPECT_EQ(downloader.GetState(), DownloadState::Failed) << scheme;
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(std::filesystem::exists(file));
}

// An ftp link is a request of its own: a job launched before it, which then runs to its end, does not
// hide its failure.
TEST_F(DownloaderBackgrounderTest, FtpLinkBehindAQueuedJobStaysFailed)
{
    ScriptedServer server;
    server.AnswerPath("/setup.exe", ScriptedReply::Ok(installer));
    HeldDownloader downloader;
    downloader->Download(RequestFor(server.BaseAddress() + "/setup.exe"));
    downloader->Download(RequestFor("ftp://127.0.0.1:" + std::to_string(server.Port()) + "/setup.exe"));
    EXPECT_EQ(downloader->GetState(), DownloadState::Failed);
    downloader.Release();
    downloader.WaitForJobsSent();
    EXPECT_EQ(ReadFile(file), installer) << "the job before the link ran to its end";
    EXPECT_EQ(downloader->GetState(), DownloadState::Failed);
}

// Whatever goes wrong inside a job ends that job as Failed, with its reason, and the worker takes the
// next one.
TEST_F(DownloaderBackgrounderTest, ErrorInsideTheJobFailsItAndTheWorkerGoesOn)
{
    struct Case {
        const char* name;
        std::string url;
        std::string file;
        int64_t offset;
        std::string loggedUrl;
        std::string reason; // the start of it
    };
    const std::string url = ServeInstaller();
    folder.Write("full/keep.txt", "a folder in the installer's place");
    const Case cases[] = {
        {"port out of range", "http://user:secret@127.0.0.1:70000/setup.exe", folder / "bad-port.exe", 0,
         "http://127.0.0.1:70000/setup.exe", "Bad URI syntax: bad or invalid port number: 70000\n"},
        {"folder in the file's place", url, folder / "full", 5, url, "boost::filesystem::remove: "},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        CapturedOutput output;
        FreshEngine(folder, "download error\n");
        {
            DownloaderBackgrounder downloader("soft-ABC");
            downloader.Download(DownloadRequest(test.url, test.file, md5, 0, test.offset));
            EXPECT_EQ(WaitUntilFinished(downloader), DownloadState::Failed);
            std::filesystem::remove(file);
            downloader.Download(RequestFor(url));
            EXPECT_EQ(WaitUntilFinished(downloader), DownloadState::Verified);
        }
        EndEngine();
        const std::string text = output.Text();
        EXPECT_EQ(CountOf(text, "| download        | error  | Error while downloading " + test.loggedUrl + " to " +
                                    test.file + " : " + test.reason),
                  1u)
            << text;
        EXPECT_EQ(CountOf(text, "secret"), 0u) << text;
    }
}

} // namespace

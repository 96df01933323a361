// An installer download with its size and MD5 check, served by a local ResourcesServer: once straight
// through, once stopped and resumed three times, and beside them curl plus md5sum on the same file.
// Each download runs in a child process of its own, so that its peak resident set is the downloader's
// alone and not the server's. Usage: download_bench [size in MiB, default 512] [runs, default 3]
#include "DownloaderBackgrounder.h"
#include "FileDigest.h"
#include "HttpClient.h"
#include "servers/ResourcesServer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Handed to posix_spawnp so that children inherit this process's environment.
extern char** environ;

namespace {

using Vantrel::UpdateManager::DownloaderBackgrounder;
using Vantrel::UpdateManager::DownloadRequest;
using Vantrel::UpdateManager::DownloadState;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kMiB = 1024 * 1024;
// The client's chunk size, used to bound how much it may still read after each stop.
constexpr int64_t kChunkSize = static_cast<int64_t>(Vantrel::UpdateManager::HttpClient::kChunkSize);
// Progress fractions at which the interrupted case stops and resumes: three marks, three stops.
constexpr std::array<double, 3> kInterruptAt = {0.25, 0.5, 0.75};

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A "VmHWM"-style line of /proc/self/status, in KiB.
long StatusKiB(const std::string& field)
{
    // Looks for the line that starts with the field name and a colon; stol skips the leading
    // spaces and stops before the kB unit. Gives -1 when the field is absent.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

std::string ReadText(const std::string& path)
{
    std::ifstream input(path);
    std::stringstream text;
    text << input.rdbuf();
    return text.str();
}

// ---- child side: one download, its figures written to a result file ----

DownloadState WaitUntil(const DownloaderBackgrounder& downloader, double progress)
{
    // Polls every millisecond and returns as soon as the download finishes, even below the mark,
    // so a mark of 2.0 waits for the very end.
    while (!downloader.IsFinished() && downloader.GetProgress() < progress)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return downloader.GetState();
}

// Downloads `url` into `file`, stopping and resuming once at each mark when `interrupt` is set.
int DownloadChild(bool interrupt, const std::string& url, const std::string& file, const std::string& md5,
                  int64_t size, const std::string& resultPath)
{
    // Peak resident set taken before the downloader exists, so the added figure counts only the
    // download's own memory.
    const long baselineKiB = StatusKiB("VmHWM");
    const auto start = Clock::now();
    DownloaderBackgrounder downloader("bench");
    int stops = 0;
    // What the client read after each stop was asked for: the server's count would add the bytes that
    // were still in flight in the socket buffers and that no client ever read.
    int64_t readPastStops = 0;
    if (interrupt) {
        for (const double mark : kInterruptAt) {
            // Each request passes the bytes already on disk as the point to resume from.
            downloader.Download(DownloadRequest(url, file, md5, size, Vantrel::UpdateManager::FileSize(file)));
            WaitUntil(downloader, mark);
            const int64_t atStop = Vantrel::UpdateManager::FileSize(file);
            downloader.Stop(true);
            // Bytes that reached the file between asking to stop and Stop returning.
            readPastStops += Vantrel::UpdateManager::FileSize(file) - atStop;
            // Only stops that left the download Interrupted are counted; a mark reached after the
            // download ended adds nothing.
            stops += downloader.GetState() == DownloadState::Interrupted ? 1 : 0;
        }
    }
    downloader.Download(DownloadRequest(url, file, md5, size, Vantrel::UpdateManager::FileSize(file)));
    // Progress 1.0 marks the end of the transfer; waiting on 2.0 then ends only with IsFinished,
    // so the gap between the two times is the check.
    WaitUntil(downloader, 1.0);
    const double transferSeconds = SecondsSince(start);
    const DownloadState state = WaitUntil(downloader, 2.0);
    const double seconds = SecondsSince(start);
    // Seven space-separated figures, read back in the same order by Bench::Download.
    std::ofstream(resultPath) << seconds << ' ' << transferSeconds << ' ' << baselineKiB << ' ' << StatusKiB("VmHWM")
                              << ' ' << stops << ' ' << static_cast<int>(state) << ' ' << readPastStops << '\n';
    // Exit code 0 only for a verified download.
    return state == DownloadState::Verified ? 0 : 1;
}

// ---- parent side ----

struct ChildRun {
    int exitCode = -1;
    double seconds = 0.0;
    long maxRssKiB = 0;
};

// Runs a program to its end with its standard output sent to `outputPath`.
ChildRun Spawn(const std::vector<std::string>& arguments, const std::string& outputPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to outputPath, created or truncated.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    ChildRun run;
    const auto start = Clock::now();
    pid_t child = 0;
    // The p variant searches PATH, so curl and md5sum can be given by name.
    const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        std::cerr << "cannot start " << arguments[0] << "\n";
        return run;
    }
    int status = 0;
    rusage usage{};
    // wait4 also returns the child's resource usage; on Linux ru_maxrss is in KiB.
    wait4(child, &status, 0, &usage);
    run.seconds = SecondsSince(start);
    // A child ended by a signal is recorded as exit code -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.maxRssKiB = usage.ru_maxrss;
    return run;
}

void WriteRandomFile(const std::string& path, uint64_t size)
{
    // Fixed seed, so every run writes the same bytes for a given size.
    std::mt19937_64 generator(512);
    std::vector<uint64_t> block(4 * kMiB / sizeof(uint64_t));
    std::ofstream out(path, std::ios::binary);
    for (uint64_t written = 0; written < size;) {
        std::generate(block.begin(), block.end(), generator);
        // The last block is cut to the bytes still needed, so sizes that are not multiples of 4
        // MiB come out exact.
        const uint64_t piece = std::min<uint64_t>(size - written, block.size() * sizeof(uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(piece));
        written += piece;
    }
}

// Median wall times of the whole case and of its transfer part, peak memory and server counters.
struct Figures {
    std::vector<double> seconds;
    std::vector<double> transferSeconds;
    long peakKiB = 0;
    long addedKiB = 0;
    uint64_t bytesSent = 0;
    int stops = 0;
    int64_t readPastStops = 0;
    bool ok = true;

    static double Median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        // The upper median for an even count: of 4 values the third smallest is taken.
        return values.empty() ? 0.0 : values[values.size() / 2];
    }
};

struct Bench {
    std::string self;
    std::string folder;
    std::string url;
    std::string md5;
    int64_t size = 0;
    Vantrel::Servers::ResourcesServer* server = nullptr;

    std::string Path(const std::string& name) const { return folder + "/" + name; }

    // Every case starts with no file of an earlier case's and nothing left to write back, so that none
    // pays for the disk writes of the one before it.
    void StartClean() const
    {
        std::filesystem::remove(Path("download.bin"));
        std::filesystem::remove(Path("curl.bin"));
        ::sync();
        // Counters start from zero so bytesSent reflects this case alone.
        server->ResetCounters();
    }

    void Download(bool interrupt, Figures& figures) const
    {
        const std::string file = Path("download.bin");
        StartClean();
        const ChildRun run = Spawn({self, "--child", interrupt ? "interrupted" : "plain", url, file, md5,
                                    std::to_string(size), Path("result.txt")},
                                   Path("child-output.txt"));
        double seconds = 0.0;
        double transferSeconds = 0.0;
        long baselineKiB = 0;
        long peakKiB = 0;
        int stops = 0;
        int state = -1;
        int64_t readPastStops = 0;
        // If the child wrote no result file, extraction fails at the first figure and state stays
        // -1, marking the case failed.
        std::istringstream(ReadText(Path("result.txt"))) >> seconds >> transferSeconds >> baselineKiB >> peakKiB >> stops >>
            state >> readPastStops;
        figures.ok = figures.ok && run.exitCode == 0 && state == static_cast<int>(DownloadState::Verified);
        figures.seconds.push_back(seconds);
        figures.transferSeconds.push_back(transferSeconds);
        // Peaks and counters keep the worst run across runs, while stops keeps the last run's
        // count.
        figures.peakKiB = std::max(figures.peakKiB, peakKiB);
        figures.addedKiB = std::max(figures.addedKiB, peakKiB - baselineKiB);
        figures.bytesSent = std::max(figures.bytesSent, server->Counters().bytesSent);
        figures.stops = stops;
        figures.readPastStops = std::max(figures.readPastStops, readPastStops);
    }

    void CurlAndMd5sum(Figures& figures) const
    {
        const std::string file = Path("curl.bin");
        StartClean();
        const auto start = Clock::now();
        // The transfer time covers curl's process start-up too; seconds then adds md5sum's run.
        const ChildRun curl = Spawn({"curl", "-s", "-o", file, url}, Path("curl-output.txt"));
        figures.transferSeconds.push_back(SecondsSince(start));
        const ChildRun md5sum = Spawn({"md5sum", file}, Path("md5sum-output.txt"));
        figures.seconds.push_back(SecondsSince(start));
        figures.ok = figures.ok && curl.exitCode == 0 && md5sum.exitCode == 0 &&
                     ReadText(Path("md5sum-output.txt")).rfind(md5, 0) == 0;
        figures.peakKiB = std::max({figures.peakKiB, curl.maxRssKiB, md5sum.maxRssKiB});
        figures.bytesSent = std::max(figures.bytesSent, server->Counters().bytesSent);
    }
};

void PrintRow(const char* name, const Figures& figures, int64_t size, const std::string& added)
{
    const double seconds = Figures::Median(figures.seconds);
    const double transfer = Figures::Median(figures.transferSeconds);
    // MiB/s is taken over the whole wall time, check included, not over the transfer alone.
    std::printf("%-30s %8.3f %10.3f %8.3f %8.1f %9.1f %10s %14llu%s\n", name, seconds, transfer, seconds - transfer,
                seconds > 0 ? static_cast<double>(size) / kMiB / seconds : 0.0, figures.peakKiB / 1024.0,
                added.c_str(), static_cast<unsigned long long>(figures.bytesSent), figures.ok ? "" : "  FAILED");
}

std::string MiBText(long kiB)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", kiB / 1024.0);
    return text;
}

int RunBench(uint64_t sizeMiB, int runs, const std::string& self)
{
    // mkdtemp rewrites the trailing XXXXXX in place, so the name must be a writable array.
    char folderName[] = "/tmp/vantrel-download-bench-XXXXXX";
    if (mkdtemp(folderName) == nullptr) {
        std::cerr << "cannot create a temporary folder\n";
        return 1;
    }
    Bench bench;
    bench.self = self;
    bench.folder = folderName;
    bench.size = static_cast<int64_t>(sizeMiB * kMiB);
    std::filesystem::create_directories(bench.Path("releases"));
    WriteRandomFile(bench.Path("releases/installer.bin"), sizeMiB * kMiB);
    // The expected MD5 comes from the very file the server serves.
    bench.md5 = Vantrel::UpdateManager::FileMd5Hex(bench.Path("releases/installer.bin"));

    Vantrel::Servers::ResourcesServer server(bench.Path("releases"));
    bench.server = &server;
    bench.url = server.BaseAddress() + "/downloads/installer.bin";

    Figures plain, interrupted, curl;
    // Cases alternate within each run instead of running all runs of one case back to back.
    for (int run = 0; run < runs; ++run) {
        bench.Download(false, plain);
        bench.Download(true, interrupted);
        bench.CurlAndMd5sum(curl);
    }
    server.Stop();
    std::filesystem::remove_all(bench.folder);

    std::printf("installer: %llu MiB, %d runs, median wall time\n\n", static_cast<unsigned long long>(sizeMiB), runs);
    std::printf("%-30s %8s %10s %8s %8s %9s %10s %14s\n", "case", "wall s", "transfer s", "check s", "MiB/s",
                "peak MiB", "added MiB", "server bytes");
    PrintRow("(a) download + verify", plain, bench.size, MiBText(plain.addedKiB));
    PrintRow("(b) 3 interruptions + verify", interrupted, bench.size, MiBText(interrupted.addedKiB));
    PrintRow("(c) curl + md5sum", curl, bench.size, "-");
    // At most one chunk may slip through per stop: with three marks the bound is three chunks.
    const int64_t bound = static_cast<int64_t>(kInterruptAt.size()) * kChunkSize;
    std::printf("\n(b) stops that interrupted: %d of %zu; the client read %lld bytes after the stops were asked"
                " for, bound one chunk per stop = %lld%s; the server sent %llu bytes for a file of %lld\n",
                interrupted.stops, kInterruptAt.size(), static_cast<long long>(interrupted.readPastStops),
                static_cast<long long>(bound), interrupted.readPastStops <= bound ? "" : "  EXCEEDED",
                static_cast<unsigned long long>(interrupted.bytesSent), static_cast<long long>(bench.size));
    std::printf("(a) against (c): %.2fx the time of curl + md5sum\n",
                Figures::Median(plain.seconds) / Figures::Median(curl.seconds));
    // Fails when any case failed or the client read more past the stops than the bound.
    return plain.ok && interrupted.ok && curl.ok && interrupted.readPastStops <= bound ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // The child form is recognized first and needs exactly seven arguments; any other call runs
    // the bench.
    if (arguments.size() == 7 && arguments[0] == "--child")
        return DownloadChild(arguments[1] == "interrupted", arguments[2], arguments[3], arguments[4],
                             std::stoll(arguments[5]), arguments[6]);
    try {
        const uint64_t sizeMiB = arguments.size() > 0 ? std::stoull(arguments[0]) : 512;
        const int runs = arguments.size() > 1 ? std::stoi(arguments[1]) : 3;
        // Each child re-executes this same binary, found through /proc/self/exe.
        return RunBench(sizeMiB, runs, std::filesystem::read_symlink("/proc/self/exe").string());
    } catch (const std::logic_error&) {  // not a number, or out of range
        std::cerr << "Usage: download_bench [size in MiB, default 512] [runs, default 3]" << std::endl;
        return 2;
    }
}

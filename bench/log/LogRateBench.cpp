// End to end: threads log at a steady rate for ten seconds and the lines that reach the output file are
// counted, ours beside spdlog's asynchronous logger. Counters per run: "sent/s", the lines each thread
// wrote per second; "reached", the share of all sent lines found in the file; "via_warning", the share
// that came out through the ring overrun warning instead of a ring (ours only).
#include "CLog.h"
#include "LogBenchSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kDuration{10};

struct Counted {
    int64_t lines = 0;
    int64_t viaWarning = 0;
};

// Lines of the file that hold `marker`, and those of them that came with the overrun warning.
Counted CountLines(const std::string& path, const std::string& marker)
{
    Counted counted;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.find(marker) != std::string::npos) {
            ++counted.lines;
            counted.viaWarning += line.starts_with(" [WRITE] Writing too fast") ? 1 : 0;
        }
    return counted;
}

// Each thread writes line after line so that it has sent rate × elapsed seconds at every moment,
// resting 50 µs between catch-ups; answers the lines sent by all threads.
template <class Log>
int64_t SendAtRate(int threads, int64_t rate, Log log)
{
    std::atomic<int64_t> sent{0};
    LogBench::Pool().Run(threads, [&](int thread) {
        const auto start = Clock::now();
        int64_t mine = 0;
        for (;;) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            if (elapsed >= std::chrono::duration<double>(kDuration).count())
                break;
            for (const auto due = static_cast<int64_t>(elapsed * static_cast<double>(rate)); mine < due; ++mine)
                log(thread, mine);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        sent += mine;
    });
    return sent;
}

// Marks the lines of one run: the files hold those of several.
std::string Tag(const benchmark::State& state, int run)
{
    return "sustained " + std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)) + "-" +
           std::to_string(run) + " ";
}

void Report(benchmark::State& state, int64_t sent, const Counted& counted)
{
    const double seconds = std::chrono::duration<double>(kDuration).count();
    state.SetIterationTime(seconds);
    state.counters["sent/s"] = static_cast<double>(sent) / seconds / static_cast<double>(state.range(1));
    state.counters["reached"] = static_cast<double>(counted.lines) / static_cast<double>(sent);
    state.counters["via_warning"] = static_cast<double>(counted.viaWarning) / static_cast<double>(sent);
}

void SustainedRate(benchmark::State& state)
{
    LogBench::StartEngine();
    int run = 0;
    for (auto _ : state) {
        const std::string tag = Tag(state, ++run);
        const int64_t sent = SendAtRate(static_cast<int>(state.range(1)), state.range(0), [&tag](int thread, int64_t i) {
            CLog::Info("bench", tag, thread, ' ', i);
        });
        CSingleton<CLog>::GetInstance()->StopThread();
        Report(state, sent, CountLines(LogBench::EngineOutputPath(), tag));
        std::filesystem::resize_file(LogBench::EngineOutputPath(), 0);  // appended to, so writing goes on at 0
    }
}

void SpdlogSustainedRate(benchmark::State& state)
{
    auto logger = LogBench::Spdlog("rate");
    int run = 0;
    for (auto _ : state) {
        const std::string tag = Tag(state, ++run);
        const int64_t sent = SendAtRate(static_cast<int>(state.range(1)), state.range(0), [&](int thread, int64_t i) {
            logger->info("{}{} {}", tag, thread, i);
        });
        LogBench::DrainSpdlog(logger);
        Report(state, sent, CountLines(LogBench::SpdlogOutputPath("rate"), tag));
    }
}

} // namespace

// Arguments: lines per second per thread, threads.
void Rates(benchmark::internal::Benchmark* benchmark)
{
    for (const int64_t threads : {1, 8})
        for (const int64_t rate : {10000, 100000})
            benchmark->Args({rate, threads});
    benchmark->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
}
BENCHMARK(SustainedRate)->Apply(Rates);
BENCHMARK(SpdlogSustainedRate)->Apply(Rates);

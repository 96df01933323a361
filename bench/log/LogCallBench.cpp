// The cost of one log call on the calling thread: a call that the filter drops, and a written call of a
// short message with a text, an integer and a double; beside each, spdlog's asynchronous logger doing
// the same call. Both write to files, so the figures do not depend on a terminal.
#include "CLog.h"
#include "LogBenchSupport.h"

#include <benchmark/benchmark.h>
#include <spdlog/logger.h>

#include <chrono>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const std::string kText = "download";

// Each iteration makes `calls` calls on each of the pool's first state.range(0) threads, all started
// together, then runs `drain` untimed. The time reported is that of one call on one thread, the mean
// over the threads of what each measured around its own calls.
template <class Call, class Drain>
void TimePerCall(benchmark::State& state, int calls, Call call, Drain drain)
{
    const int threads = static_cast<int>(state.range(0));
    std::vector<double> seconds(static_cast<std::size_t>(threads));
    int64_t sequence = 0;
    for (auto _ : state) {
        LogBench::Pool().Run(threads, [&](int thread) {
            const auto start = Clock::now();
            for (int i = 0; i < calls; ++i)
                call(sequence + i);
            seconds[static_cast<std::size_t>(thread)] = std::chrono::duration<double>(Clock::now() - start).count();
        });
        sequence += calls;
        drain();
        state.SetIterationTime(std::accumulate(seconds.begin(), seconds.end(), 0.0) / threads / calls);
    }
}

constexpr int kDroppedCalls = 10000;
// The rings take what the flush task empties; a burst beyond a ring overruns it. So the written calls
// are timed in bursts of 100 lines (about 9,000 bytes), and every thread's lines are written out
// between bursts, untimed. spdlog's queue is emptied the same way.
constexpr int kBurst = 100;

void DroppedCall(benchmark::State& state)
{
    LogBench::StartEngine();
    TimePerCall(
        state, kDroppedCalls, [](int64_t i) { CLog::Debug("bench", "Received ", kText, " chunk ", i, " at ", 0.5); },
        [] {});
}

void SpdlogDroppedCall(benchmark::State& state)
{
    auto logger = LogBench::Spdlog("calls");
    TimePerCall(
        state, kDroppedCalls, [&logger](int64_t i) { logger->debug("Received {} chunk {} at {}", kText, i, 0.5); },
        [] {});
}

void WrittenCall(benchmark::State& state)
{
    LogBench::StartEngine();
    TimePerCall(
        state, kBurst, [](int64_t i) { CLog::Info("bench", "Received ", kText, " chunk ", i, " at ", 0.5); },
        [] {
            CLog& engine = *CSingleton<CLog>::GetInstance();
            engine.StopThread();
            engine.StartThread();
        });
}

void SpdlogWrittenCall(benchmark::State& state)
{
    auto logger = LogBench::Spdlog("calls");
    TimePerCall(
        state, kBurst, [&logger](int64_t i) { logger->info("Received {} chunk {} at {}", kText, i, 0.5); },
        LogBench::EmptySpdlogQueue);
}

} // namespace

// Manual time: the iteration count is fixed, since each iteration stands for one call's time.
BENCHMARK(DroppedCall)->Arg(1)->Arg(8)->UseManualTime()->Iterations(200)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(SpdlogDroppedCall)->Arg(1)->Arg(8)->UseManualTime()->Iterations(200)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(WrittenCall)->Arg(1)->Arg(8)->UseManualTime()->Iterations(500)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(SpdlogWrittenCall)->Arg(1)->Arg(8)->UseManualTime()->Iterations(500)->Repetitions(5)->ReportAggregatesOnly(true);

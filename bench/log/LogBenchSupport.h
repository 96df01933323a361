#pragma once

#include "WorkerPool.h"

#include <spdlog/logger.h>

#include <memory>
#include <string>

// What the log benchmarks share: one folder for all their files, removed at the end of the run; our
// engine writing into a file there; spdlog's asynchronous logger doing the same; the pool of threads
// that make the calls.
namespace LogBench {

constexpr int kMaxThreads = 8;

WorkerPool& Pool();

// Our engine, its output file in the run's folder; the category "bench" is written from level "info".
void StartEngine();
std::string EngineOutputPath();

// spdlog's asynchronous logger on a file of its own in the run's folder, at level "info".
std::shared_ptr<spdlog::logger> Spdlog(const std::string& name);
std::string SpdlogOutputPath(const std::string& name);
// Waits until spdlog's worker has taken every queued message.
void EmptySpdlogQueue();
// Waits until spdlog's queue is empty and its files are written.
void DrainSpdlog(const std::shared_ptr<spdlog::logger>& logger);

// Ends both loggers and removes the run's folder.
void EndRun();

} // namespace LogBench

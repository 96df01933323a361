/*
 * Shared setup for the log benchmarks. Each file path is built from one folder, made once per
 * process, and EndRun removes that folder, so EndRun comes last. StartEngine writes a config there
 * and loads it into the CLog singleton. The first call to Spdlog starts spdlog's thread pool,
 * which its asynchronous loggers then share. The drain helpers wait on that pool's queue.
 */
#include "LogBenchSupport.h"

#include "CLog.h"

#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace LogBench {
namespace {

const std::string& Folder()
{
    // Made on the first call and kept after that. mkdtemp replaces the trailing XXXXXX in place,
    // so each run gets a fresh folder. If it fails, an exception is thrown.
    static const std::string folder = [] {
        std::string path = (std::filesystem::temp_directory_path() / "vantrel-log-bench-XXXXXX").string();
        if (mkdtemp(path.data()) == nullptr)
            throw std::runtime_error("cannot create " + path);
        return path;
    }();
    return folder;
}

} // namespace

WorkerPool& Pool()
{
    static WorkerPool pool(kMaxThreads);
    return pool;
}

std::string EngineOutputPath()
{
    return Folder() + "/vantrel.log";
}

void StartEngine()
{
    const std::string config = Folder() + "/log.conf";
    std::ofstream(config) << "OutputFile " << EngineOutputPath() << "\nbench info\n";
    CSingleton<CLog>::GetInstance()->LoadConfig(config);
}

std::string SpdlogOutputPath(const std::string& name)
{
    return Folder() + "/spdlog-" + name + ".log";
}

std::shared_ptr<spdlog::logger> Spdlog(const std::string& name)
{
    static const bool started = [] {
        // One worker thread and 8192 queue slots, created once, before any asynchronous logger
        // exists.
        spdlog::init_thread_pool(8192, 1);
        return true;
    }();
    static_cast<void>(started);
    // Asking again for a name already registered returns the same logger and file.
    if (auto logger = spdlog::get(name))
        return logger;
    auto logger = spdlog::create_async<spdlog::sinks::basic_file_sink_mt>(name, SpdlogOutputPath(name), true);
    logger->set_level(spdlog::level::info);
    return logger;
}

void EmptySpdlogQueue()
{
    while (spdlog::thread_pool()->queue_size() > 0)
        std::this_thread::yield();
}

void DrainSpdlog(const std::shared_ptr<spdlog::logger>& logger)
{
    EmptySpdlogQueue();
    // The flush goes into the queue after the messages, so once the queue is empty again, the
    // flush has been taken.
    logger->flush();  // queued behind every message
    EmptySpdlogQueue();
    // The worker may still be writing the last one it took.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void EndRun()
{
    CSingleton<CLog>::DestroyInstance();
    spdlog::shutdown();
    std::filesystem::remove_all(Folder());
}

} // namespace LogBench

#pragma once

#include "CLogBuffers.h"
#include "CLogMessage.h"
#include "CSingleton.h"
#include "LogLevel.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The log engine: decides from its category table whether a line is written, formats it and hands it
// to its rings. One engine per module, through CSingleton<CLog>; callers use the static calls below,
// which keep the engine alive for the length of the call.
class CLog : public CLogBuffers, public CSingleton<CLog> {
    using CategoryTable = std::map<std::string, int32_t, std::less<>>;

public:
    static constexpr std::size_t kMaxLineLength = 9999;

    CLog();
    ~CLog() override;

    // The configuration every new engine of this module loads when it is created; none by default.
    // The path must stay valid for the life of the module.
    static void SetStartupConfig(const char* path);

    bool IsLogged(std::string_view category, int32_t level) const;
    void Write(const char* category, int32_t level, const CLogMessage& message);
    // The finished line: prefix, message and line break, at most kMaxLineLength bytes.
    FixedText<kMaxLineLength> FormatLine(const char* category, int32_t level, std::string_view message) const;

    void LoadConfig(const std::string& path);
    int32_t LevelFromName(const std::string& name);

    // False when the live engine's table drops calls of this category and level: as cheap as a dropped
    // call, for a caller that skips a run of calls and their arguments.
    static bool MayLog(const char* category, int32_t level)
    {
        const CategoryTable* filter = sFilter.load(std::memory_order_acquire);
        return filter == nullptr || Passes(*filter, category, level);
    }

    template <class... Values>
    static void Log(const char* category, int32_t level, const Values&... values)
    {
        // A call that the live engine's table drops needs no engine, so it takes no lease: nothing
        // shared is written, however many threads log.
        if (!MayLog(category, level))
            return;
        Lease engine;
        if (!engine->IsLogged(category, level))
            return;
        engine->Write(category, level, CLogMessage(values...));
    }

    template <class... Values> static void Debug(const char* category, const Values&... values) { Log(category, kLogDebug, values...); }
    template <class... Values> static void Info(const char* category, const Values&... values) { Log(category, kLogInfo, values...); }
    template <class... Values> static void Notice(const char* category, const Values&... values) { Log(category, kLogNotice, values...); }
    template <class... Values> static void Warning(const char* category, const Values&... values) { Log(category, kLogWarning, values...); }
    template <class... Values> static void Error(const char* category, const Values&... values) { Log(category, kLogError, values...); }

    // When the condition is false: logs it at level "error", waits until everything stored has been
    // written out, and throws std::logic_error unless the category is unlisted or listed at "assert".
    template <class... Values>
    static void Assert(bool condition, const char* expression, uint32_t line, const char* file,
                       const char* category, const Values&... values)
    {
        if (condition)
            return;
        Lease engine;
        engine->Write(category, kLogError,
                      CLogMessage("assert fail  => ", expression, '\n', "at file : ", file, " +", line, '\n', values...));
        engine->StopThread();
        if (engine->ThrowsOnAssert(category))
            throw std::logic_error(expression);
    }

private:
    static bool Passes(const CategoryTable& table, std::string_view category, int32_t level)
    {
        const auto entry = table.find(category);
        return entry != table.end() && level >= entry->second;
    }

    // The category's minimum level; nothing for a category that is not listed.
    std::optional<int32_t> MinimumLevel(std::string_view category) const;
    bool ThrowsOnAssert(std::string_view category) const;
    void ParseConfig(const std::string& path, CategoryTable& table);
    static const CategoryTable* KeepTable(CategoryTable table);
    // Makes `table` this engine's, and the one that drops calls.
    void UseCategoryTable(CategoryTable table);
    void OpenOutputFile();

    // The live engine's table, for calls that have no engine yet; none while no engine lives. Tables
    // are kept until the module ends, so that a call may still read one its engine no longer uses.
    static inline std::atomic<const CategoryTable*> sFilter{nullptr};
    // Readers take the current table without a lock.
    std::atomic<const CategoryTable*> mCategoryLevels{nullptr};
    std::mutex mConfigMutex;
    std::string mOutputFileName;
    std::string mOpenOutputFileName;
    const int64_t mStartTime;          // wall clock, 100-ns units since 1970
    const int64_t mStartMilliseconds;  // monotonic, the base of each line's elapsed time
};

#include "CLog.h"

#include "platform/Clock.h"
#include "platform/ThreadId.h"

namespace {
std::atomic<const char*> gStartupConfig{nullptr};
}

void CLog::SetStartupConfig(const char* path)
{
    gStartupConfig.store(path, std::memory_order_release);
}

CLog::CLog()
    : mStartTime(Vantrel::Platform::WallClockHundredNs())
    , mStartMilliseconds(Vantrel::Platform::MonotonicMilliseconds())
{
    mCategoryLevels.store(KeepTable({}), std::memory_order_release);
    std::cout.clear();
    Output().Line("#### Log engine initialization.");
    StartThread();
    if (const char* startupConfig = gStartupConfig.load(std::memory_order_acquire))
        LoadConfig(startupConfig);
    else
        sFilter.store(mCategoryLevels.load(std::memory_order_relaxed), std::memory_order_release);
}

CLog::~CLog()
{
    StopThread();
    Output().Line("#### Log engine destruction.");
    // Calls from now on wait for the next engine, which may load another configuration.
    sFilter.store(nullptr, std::memory_order_release);
}

std::optional<int32_t> CLog::MinimumLevel(std::string_view category) const
{
    const CategoryTable& table = *mCategoryLevels.load(std::memory_order_acquire);
    const auto entry = table.find(category);
    return entry == table.end() ? std::nullopt : std::optional(entry->second);
}

bool CLog::IsLogged(std::string_view category, int32_t level) const
{
    return Passes(*mCategoryLevels.load(std::memory_order_acquire), category, level);
}

bool CLog::ThrowsOnAssert(std::string_view category) const
{
    const auto minimum = MinimumLevel(category);
    return minimum && *minimum < kLogAssert;
}

const CLog::CategoryTable* CLog::KeepTable(CategoryTable table)
{
    // One copy of each distinct table that an engine of this module used, kept until the module ends:
    // a dropped call may still read a table that its engine has replaced, or an engine that has ended.
    // Tables come from configuration files, so there are few of them.
    struct Kept {
        // The engine points into the tables: it ends first, whichever end of the module comes first.
        ~Kept() { CSingleton<CLog>::DestroyInstance(); }
        std::mutex mutex;
        std::vector<std::unique_ptr<const CategoryTable>> tables;
    };
    static Kept kept;

    std::lock_guard lock(kept.mutex);
    for (const auto& known : kept.tables)
        if (*known == table)
            return known.get();
    return kept.tables.emplace_back(std::make_unique<const CategoryTable>(std::move(table))).get();
}

void CLog::UseCategoryTable(CategoryTable table)
{
    const CategoryTable* kept = KeepTable(std::move(table));
    mCategoryLevels.store(kept, std::memory_order_release);
    sFilter.store(kept, std::memory_order_release);
}

void CLog::Write(const char* category, int32_t level, const CLogMessage& message)
{
    if (!IsLogged(category, level))
        return;
    const auto line = FormatLine(category, level, message.View());
    CLogBuffers::Write(line.View().data(), static_cast<int32_t>(line.Size()));
}

FixedText<CLog::kMaxLineLength> CLog::FormatLine(const char* category, int32_t level, std::string_view message) const
{
    char number[16];
    const auto decimal = [&number](auto value) {
        const auto result = std::to_chars(number, number + sizeof number, value);
        return std::string_view(number, static_cast<std::size_t>(result.ptr - number));
    };

    FixedText<kMaxLineLength> line;
    line.Append("[LOG] ");
    const auto elapsed = static_cast<int32_t>(Vantrel::Platform::MonotonicMilliseconds() - mStartMilliseconds);
    line.AppendLeftAligned(decimal(elapsed), 6);
    line.Append(" | ");
    line.AppendLeftAligned(decimal(Vantrel::Platform::CurrentThreadId()), 5);
    line.Append(" | ");
    line.AppendLeftAligned(category, 15);
    line.Append(" | ");
    line.AppendLeftAligned(level >= 0 && level <= kLogAssert ? kLogLevelNames[level] : "", 6);
    line.Append(" | ");
    line.Append(message);
    // A cut line keeps its line break, so the next line starts on a line of its own.
    if (line.Full())
        line.DropLast();
    line.Append('\n');
    return line;
}

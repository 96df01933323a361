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
    UseCategoryTable(std::make_unique<const CategoryTable>());
    std::cout.clear();
    Output().Line("#### Log engine initialization.");
    StartThread();
    if (const char* startupConfig = gStartupConfig.load(std::memory_order_acquire))
        LoadConfig(startupConfig);
}

CLog::~CLog()
{
    StopThread();
    Output().Line("#### Log engine destruction.");
}

std::optional<int32_t> CLog::MinimumLevel(std::string_view category) const
{
    const CategoryTable& table = *mCategoryLevels.load(std::memory_order_acquire);
    const auto entry = table.find(category);
    return entry == table.end() ? std::nullopt : std::optional(entry->second);
}

bool CLog::IsLogged(std::string_view category, int32_t level) const
{
    const auto minimum = MinimumLevel(category);
    return minimum && level >= *minimum;
}

bool CLog::ThrowsOnAssert(std::string_view category) const
{
    const auto minimum = MinimumLevel(category);
    return minimum && *minimum < kLogAssert;
}

void CLog::UseCategoryTable(std::unique_ptr<const CategoryTable> table)
{
    mCategoryLevels.store(table.get(), std::memory_order_release);
    mCategoryTables.push_back(std::move(table));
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

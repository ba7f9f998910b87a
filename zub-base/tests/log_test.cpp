#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/log.hpp>

using namespace zub_base;

namespace {

struct Line {
    log::Level level;
    std::string target;
    std::string message;
};

class RecordingLogger final : public log::Logger {
public:
    bool enabled(const log::Metadata& m) const override { return log::level_passes(m.level, log::max_level()); }
    void log(const log::Record& r) override { lines.push_back({ r.level, std::string(r.target), std::string(r.message) }); }
    void flush() override {}
    std::vector<Line> lines;
};

RecordingLogger& recorder()
{
    static RecordingLogger* instance = [] {
        auto* l = new RecordingLogger;
        log::set_logger(l);
        return l;
    }();
    return *instance;
}

} // namespace

TEST(LogFacade, MaximumLevelFiltersRecordsBeforeFormatting)
{
    auto& rec = recorder();
    rec.lines.clear();
    log::set_max_level(log::LevelFilter::Warn);
    int formatted = 0;
    auto counted = [&] { return ++formatted; };
    ZUB_ERROR("t", "e{}", counted());
    ZUB_WARN("t", "w{}", counted());
    ZUB_INFO("t", "i{}", counted());
    ZUB_TRACE("t", "x{}", counted());
    ASSERT_EQ(rec.lines.size(), 2u);
    EXPECT_EQ(rec.lines[0].message, "e1");
    EXPECT_EQ(rec.lines[1].level, log::Level::Warn);
    EXPECT_EQ(formatted, 2) << "filtered records are not formatted";

    log::set_max_level(log::LevelFilter::Off);
    ZUB_ERROR("t", "dropped");
    EXPECT_EQ(rec.lines.size(), 2u);
}

TEST(LogFacade, FirstLoggerStays)
{
    auto& rec = recorder();
    RecordingLogger other;
    EXPECT_FALSE(log::set_logger(&other));
    EXPECT_EQ(log::logger(), &rec);
}

TEST(LogFacade, ObserverSeesRecordsWhateverTheLevel)
{
    auto& rec = recorder();
    rec.lines.clear();
    log::set_max_level(log::LevelFilter::Off);
    std::vector<std::string> seen;
    {
        log::Observer observer([&](const log::Record& r) { seen.push_back(std::string(r.target) + "|" + std::string(r.message)); });
        ZUB_DEBUG("zub_test", "value {}", 7);
    }
    ZUB_DEBUG("zub_test", "after");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "zub_test|value 7");
    EXPECT_TRUE(rec.lines.empty());
}

TEST(LogFacade, LevelNames)
{
    EXPECT_EQ(log::level_name(log::Level::Error), "ERROR");
    EXPECT_EQ(log::level_name(log::Level::Warn), "WARN");
    EXPECT_EQ(log::level_name(log::Level::Trace), "TRACE");
    EXPECT_EQ(log::filter_name(log::LevelFilter::Off), "OFF");
}

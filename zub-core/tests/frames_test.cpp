#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <zub_base/testing/temp_dir.hpp>
#include <zub_core/frames/frames.hpp>

namespace {

using zub_core::frames::RememberedFrame;
namespace frames = zub_core::frames;

TEST(FramesFormat, LinesParseByTheirSixTabFields)
{
    struct Case {
        const char* line;
        std::optional<RememberedFrame> frame;
        const char* why;
    };
    const Case cases[] = {
        { "main\t10\t20\t1280\t840.5\t1", RememberedFrame { "main", 10, 20, 1280, 840.5, true }, "maximized" },
        { "main\t-12\t0\t300\t200\t0", RememberedFrame { "main", -12, 0, 300, 200, false }, "negative origin" },
        { "\t1\t2\t3\t4\t", RememberedFrame { "", 1, 2, 3, 4, false }, "empty name and empty flag" },
        { "a\t1\t2\t3\t4\tyes", RememberedFrame { "a", 1, 2, 3, 4, false }, "any other flag is false" },
        { "a\t1\t2\t3\t4\t1\textra", RememberedFrame { "a", 1, 2, 3, 4, true }, "fields after the sixth ignored" },
        { "a\t1e2\t2\t3\t4\t0", RememberedFrame { "a", 100, 2, 3, 4, false }, "exponents read" },
        { "a\t1\t2\t3\t4", std::nullopt, "five fields" },
        { "a\t 1\t2\t3\t4\t0", std::nullopt, "a blank before a number" },
        { "a\t1\t2\t0\t4\t0", std::nullopt, "zero width" },
        { "a\t1\t2\t3\t-4\t0", std::nullopt, "negative height" },
        { "a\tx\t2\t3\t4\t0", std::nullopt, "not a number" },
        { "a\tnan\t2\t3\t4\t0", std::nullopt, "not finite" },
        { "no tab at all", std::nullopt, "no tab" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(frames::parse(c.line), c.frame) << c.why;
}

TEST(FramesFormat, NumbersAreTheShortestPlainDecimal)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        { 1280, "1280" }, { 840.5, "840.5" }, { -12, "-12" }, { 0.1, "0.1" }, { -0.0, "0" },
        { 1e21, "1000000000000000000000" }, { 1.5e-7, "0.00000015" }, { 1.0 / 3, "0.3333333333333333" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frames::format_number(c.value), c.text);
        EXPECT_EQ(std::stod(frames::format_number(c.value)), c.value) << "reads back to the same value";
    }
    EXPECT_EQ(frames::format_line({ "w", 1, 2.25, 3, 4, true }), "w\t1\t2.25\t3\t4\t1");
}

class FramesFile : public ::testing::Test {
protected:
    std::filesystem::path path() { return *frames::file_path(); }
    void write(const std::string& text)
    {
        std::filesystem::create_directories(path().parent_path());
        zub_base::testing::write_text(path(), text);
    }
    std::string read() { return zub_base::testing::read_text(path()).value_or("<missing>"); }

    zub_base::testing::TempDir dir;
    zub_base::testing::ScopedEnv data { "ZUB_DATA_DIR", dir.path().c_str() };
};

TEST_F(FramesFile, LivesInTheConfigurationDirectory)
{
    EXPECT_EQ(path(), dir.path() / "config" / "zub-windows.txt");
    EXPECT_TRUE(frames::read_all().empty()) << "no file, no lines";
    EXPECT_EQ(frames::load("main"), std::nullopt);
}

TEST_F(FramesFile, CarriageReturnsAreAcceptedAndTheFirstNameWins)
{
    write("main\t1\t2\t300\t200\t0\r\nmain\t5\t6\t700\t800\t1\r\nlast\t1\t1\t1\t1\t0\r");
    EXPECT_EQ(frames::read_all(),
              (std::vector<std::string> { "main\t1\t2\t300\t200\t0", "main\t5\t6\t700\t800\t1", "last\t1\t1\t1\t1\t0\r" }))
        << "one carriage return before each line feed is dropped";
    EXPECT_EQ(frames::load("main"), (RememberedFrame { "main", 1, 2, 300, 200, false }));
    EXPECT_EQ(frames::load("MAIN"), std::nullopt) << "names are case-sensitive";
}

TEST_F(FramesFile, NotUtf8GivesNoLines)
{
    write("main\t1\t2\t300\t200\t0\n\xff\n");
    EXPECT_TRUE(frames::read_all().empty());
}

TEST_F(FramesFile, SaveReplacesTheNamedLinesAndKeepsEverythingElse)
{
    write("main\t1\t2\t300\t200\t0\r\n# note\nmain\t5\t6\t700\t800\t1\nother\t1\t2\t3\t4\t0\nbroken\t 1\t2\t3\t4\t0\n");
    ASSERT_FALSE(frames::save({ "main", 10, 20.5, 1280, 840, true }).is_error());
    EXPECT_EQ(read(), "# note\nother\t1\t2\t3\t4\t0\nbroken\t 1\t2\t3\t4\t0\nmain\t10\t20.5\t1280\t840\t1\n")
        << "both lines of the name go, the new one is last, line feeds only";
}

TEST_F(FramesFile, NamesWithTabsOrLineBreaksAreRefused)
{
    write("main\t1\t2\t300\t200\t0\n");
    for (const char* name : { "a\tb", "a\nb", "a\rb" }) {
        auto saved = frames::save({ name, 1, 2, 3, 4, false });
        ASSERT_TRUE(saved.is_error()) << name;
        EXPECT_EQ(saved.error(), "a window frame name may not hold a tab or a line break");
    }
    EXPECT_TRUE(frames::save({ "x", std::nan(""), 2, 3, 4, false }).is_error());
    EXPECT_EQ(read(), "main\t1\t2\t300\t200\t0\n") << "the file is untouched";
}

TEST_F(FramesFile, SaveReplacesTheFileInsteadOfRewritingIt)
{
    // A reader holding the old file (a hard link stands for it) still sees the
    // old content whole: the new file was renamed over it, never truncated.
    write("old\t1\t2\t3\t4\t0\n");
    auto held = dir.path() / "held";
    ASSERT_EQ(::link(path().c_str(), held.c_str()), 0);
    ASSERT_FALSE(frames::save({ "new", 1, 2, 3, 4, false }).is_error());
    EXPECT_EQ(zub_base::testing::read_text(held), "old\t1\t2\t3\t4\t0\n");
    EXPECT_EQ(read(), "old\t1\t2\t3\t4\t0\nnew\t1\t2\t3\t4\t0\n");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path().parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left behind";
}

TEST_F(FramesFile, SaveCreatesTheDirectory)
{
    ASSERT_FALSE(frames::save({ "w", 1, 2, 3, 4, false }).is_error());
    EXPECT_EQ(read(), "w\t1\t2\t3\t4\t0\n");
}

} // namespace

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/panic.hpp>
#include <zub_part_clipboard/clipboard.hpp>
#include <zub_part_clipboard/content.hpp>

#include "fixture.hpp"

using namespace zub_part_clipboard;
using namespace zub_part_clipboard::content;

namespace {

Representation rep(std::string_view mime, std::string_view text = "x")
{
    return Representation(mime, Bytes(text.begin(), text.end()));
}

std::string text_of(const Representation& r) { return std::string(r.data->begin(), r.data->end()); }

// Accepts only the listed pasteboard types and counts overlapping calls.
class PickyPasteboard final : public Pasteboard {
public:
    explicit PickyPasteboard(std::vector<std::string> accepted) : m_accepted(std::move(accepted)) {}

    void clear() override
    {
        Enter enter(*this);
        m_inner.clear();
    }
    bool set_data(std::string_view type, SharedBytes data) override
    {
        Enter enter(*this);
        if (std::find(m_accepted.begin(), m_accepted.end(), type) == m_accepted.end())
            return false;
        return m_inner.set_data(type, std::move(data));
    }
    std::optional<SharedBytes> data(std::string_view type) override
    {
        Enter enter(*this);
        asked.push_back(std::string(type));
        if (panic_on_read)
            zub_base::panic("pasteboard failed");
        return m_inner.data(type);
    }

    std::vector<std::string> asked;
    bool panic_on_read = false;
    std::atomic<int> overlaps { 0 };

private:
    struct Enter {
        explicit Enter(PickyPasteboard& p) : board(p)
        {
            if (board.m_active.fetch_add(1) != 0)
                board.overlaps.fetch_add(1);
        }
        ~Enter() { board.m_active.fetch_sub(1); }
        PickyPasteboard& board;
    };

    std::vector<std::string> m_accepted;
    MemoryPasteboard m_inner;
    std::atomic<int> m_active { 0 };
};

} // namespace

TEST(ClipboardMime, ValidTypes)
{
    struct Case {
        std::string text;
        bool valid;
        const char* why;
    };
    const Case cases[] = {
        { "text/plain", true, "plain text" },
        { "image/svg+xml", true, "plus sign" },
        { "application/vnd.zub.transfer", true, "dots" },
        { "a/b!#$&^_-.", true, "every allowed punctuation mark" },
        { "Text/Plain", true, "capitals" },
        { "textplain", false, "no slash" },
        { "/plain", false, "nothing before the slash" },
        { "text/", false, "nothing after the slash" },
        { "text/plain/x", false, "a second slash" },
        { "text/plain;charset=utf-8", false, "a parameter" },
        { "text/pl ain", false, "a blank" },
        { "text/pl\u00E4in", false, "non-ASCII" },
        { "", false, "empty" },
        { std::string("text/pl\0ain", 11), false, "a NUL byte" },
        { "a/" + std::string(253, 'b'), true, "255 bytes" },
        { "a/" + std::string(254, 'b'), false, "256 bytes" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(valid_mime(c.text), c.valid) << c.why;
}

TEST(ClipboardContent, ValidationRules)
{
    std::vector<Representation> many;
    for (int i = 0; i < 33; ++i)
        many.push_back(rep("x/t" + std::to_string(i)));
    std::vector<Representation> exactly_32(many.begin(), many.begin() + 32);

    Representation big40("image/png", Bytes(40u << 20));
    Representation big30("image/jpeg", Bytes(30u << 20));
    Representation full64("image/png", Bytes(MAX_TOTAL_BYTES));

    struct Case {
        const char* why;
        std::vector<Representation> reps;
        std::optional<Error> expected;
    };
    const Case cases[] = {
        { "empty", {}, Error::InvalidData },
        { "one", { rep("text/plain") }, std::nullopt },
        { "32 representations", exactly_32, std::nullopt },
        { "33 representations", many, Error::InvalidData },
        { "a type twice", { rep("image/png"), rep("text/plain"), rep("image/png") }, Error::InvalidData },
        { "types differing in case are distinct", { rep("image/png"), rep("image/PNG") }, std::nullopt },
        { "an invalid type", { rep("text/plain"), rep("bad") }, Error::InvalidData },
        { "exactly 64 MiB", { full64 }, std::nullopt },
        { "40 and 30 MiB", { big40, big30 }, Error::TooLarge },
        { "the invalid type after the oversized data is never examined", { big40, big30, rep("bad") }, Error::TooLarge },
        { "an invalid type before the oversized data is met first", { big40, rep("bad"), big30 }, Error::InvalidData },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Content { c.reps }.validate(), c.expected);
    }
}

TEST(ClipboardContent, ErrorTexts)
{
    EXPECT_EQ(error_text(Error::Unsupported), "clipboard: Unsupported");
    EXPECT_EQ(error_text(Error::Unavailable), "clipboard: Unavailable");
    EXPECT_EQ(error_text(Error::InvalidData), "clipboard: InvalidData");
    EXPECT_EQ(error_text(Error::TooLarge), "clipboard: TooLarge");
}

TEST(ClipboardContent, CopiesShareTheBytes)
{
    Representation a = rep("image/png", "data");
    Representation b = a;
    EXPECT_EQ(a.data.get(), b.data.get());
}

using ClipboardReadWrite = ClipboardTest;

TEST_F(ClipboardReadWrite, ReadsTheFirstListedTypeHeld)
{
    auto written = write({ { rep("text/plain", "hello"), rep("image/png", "PNG") } }).get();
    ASSERT_TRUE(written.is_ok());
    EXPECT_EQ(written.value(), (std::vector<std::string> { "text/plain", "image/png" }));
    // Stored under the pasteboard's own type names.
    EXPECT_TRUE(board->data("public.png"));
    EXPECT_TRUE(board->data(STRING_TYPE));

    auto both = read({ "image/png", "text/plain" }).get();
    ASSERT_TRUE(both.is_ok());
    ASSERT_TRUE(both.value());
    EXPECT_EQ(both.value()->mime_type, "image/png");
    EXPECT_EQ(text_of(*both.value()), "PNG");

    ASSERT_TRUE(set_text("only text"));
    auto text = read({ "image/png", "text/plain" }).get();
    ASSERT_TRUE(text.is_ok() && text.value());
    EXPECT_EQ(text.value()->mime_type, "text/plain");
    EXPECT_EQ(text_of(*text.value()), "only text");

    auto none = read({ "image/gif" }).get();
    ASSERT_TRUE(none.is_ok());
    EXPECT_EQ(none.value(), std::nullopt);
}

TEST_F(ClipboardReadWrite, UnlistedTypesAreAskedForUnchanged)
{
    auto picky = std::make_shared<PickyPasteboard>(std::vector<std::string> { "application/x-zub", "public.jpeg" });
    install_pasteboard(picky);
    ASSERT_TRUE(write({ { rep("application/x-zub", "mine") } }).get().is_ok());
    auto got = read({ "image/jpeg", "application/x-zub" }).get();
    ASSERT_TRUE(got.is_ok() && got.value());
    EXPECT_EQ(text_of(*got.value()), "mine");
    EXPECT_EQ(picky->asked, (std::vector<std::string> { "public.jpeg", "application/x-zub" }));

    struct Case {
        const char* mime;
        const char* type;
    };
    const Case table[] = {
        { "text/plain", "public.utf8-plain-text" }, { "image/png", "public.png" },
        { "image/jpeg", "public.jpeg" },            { "image/tiff", "public.tiff" },
        { "image/gif", "com.compuserve.gif" },      { "image/bmp", "com.microsoft.bmp" },
        { "image/svg+xml", "public.svg-image" },    { "image/webp", "org.webmproject.webp" },
        { "image/PNG", "image/PNG" },               { "text/html", "text/html" },
    };
    for (const auto& c : table)
        EXPECT_EQ(pasteboard_type(c.mime), c.type) << c.mime;
}

TEST_F(ClipboardReadWrite, WriteReplacesEverythingAndReportsWhatWasAccepted)
{
    board->set_data("public.tiff", bytes_of("old"));
    ASSERT_TRUE(write({ { rep("image/png") } }).get().is_ok());
    EXPECT_EQ(board->data("public.tiff"), std::nullopt);

    auto picky = std::make_shared<PickyPasteboard>(std::vector<std::string> { "public.png" });
    install_pasteboard(picky);
    auto partial = write({ { rep("text/plain"), rep("image/png"), rep("image/gif") } }).get();
    ASSERT_TRUE(partial.is_ok());
    EXPECT_EQ(partial.value(), std::vector<std::string> { "image/png" });

    auto refused = write({ { rep("text/plain") } }).get();
    ASSERT_TRUE(refused.is_error());
    EXPECT_EQ(refused.error(), Error::Unavailable);
    // Cleared even though nothing could be written.
    EXPECT_EQ(picky->data("public.png"), std::nullopt);
}

TEST_F(ClipboardReadWrite, InvalidRequestsLeaveTheClipboardUntouched)
{
    ASSERT_TRUE(set_text("keep me"));
    auto picky = std::make_shared<PickyPasteboard>(std::vector<std::string> {});
    install_pasteboard(picky);

    for (const auto& types : { std::vector<std::string> {}, std::vector<std::string> { "text/plain", "bad" } }) {
        auto result = read(types).get();
        ASSERT_TRUE(result.is_error());
        EXPECT_EQ(result.error(), Error::InvalidData);
    }
    EXPECT_TRUE(picky->asked.empty());

    install_pasteboard(board);
    auto result = write({ { rep("text/plain", "new"), rep("text/plain", "again") } }).get();
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error(), Error::InvalidData);
    EXPECT_EQ(get_text(), "keep me");
}

TEST_F(ClipboardReadWrite, OversizedDataIsNotReadAndLaterTypesAreNotTried)
{
    board->set_data("public.png", std::make_shared<const Bytes>(MAX_TOTAL_BYTES + 1));
    board->set_data(STRING_TYPE, bytes_of("text"));
    auto result = read({ "image/png", "text/plain" }).get();
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error(), Error::TooLarge);
}

TEST_F(ClipboardReadWrite, APanicInsideDoesNotPoisonTheLock)
{
    auto picky = std::make_shared<PickyPasteboard>(std::vector<std::string> { STRING_TYPE.data() });
    picky->panic_on_read = true;
    install_pasteboard(picky);
    EXPECT_THROW((void)get_text(), zub_base::Panic);
    picky->panic_on_read = false;
    EXPECT_TRUE(set_text("after"));
    EXPECT_EQ(get_text(), "after");
}

TEST_F(ClipboardReadWrite, CallsFromManyThreadsAreSerialised)
{
    auto picky = std::make_shared<PickyPasteboard>(std::vector<std::string> { STRING_TYPE.data(), "public.png" });
    install_pasteboard(picky);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                if (t % 2 == 0) {
                    (void)write({ { rep("text/plain", std::to_string(i)), rep("image/png", std::to_string(i)) } }).get();
                } else {
                    (void)read({ "image/png", "text/plain" }).get();
                    (void)has_text();
                }
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(picky->overlaps.load(), 0);
}

namespace {

zub_async::Task<std::optional<std::string>> read_in_task()
{
    std::vector<std::string> types { "text/plain" };
    auto result = co_await read(types);
    if (result.is_ok() && result.value())
        co_return text_of(*result.value());
    co_return std::nullopt;
}

} // namespace

TEST_F(ClipboardReadWrite, ResultsAreCompleteWhenReturned)
{
    ASSERT_TRUE(set_text("awaited"));
    auto pending = read({ "text/plain" });
    // Overwriting the clipboard afterwards does not change a result already made.
    ASSERT_TRUE(set_text("later"));
    auto early = std::move(pending).get();
    ASSERT_TRUE(early.is_ok() && early.value());
    EXPECT_EQ(text_of(*early.value()), "awaited");

    EXPECT_EQ(zub_async::block_on(read_in_task()), "later");
}

// The commands that hand the current page on: the sharing picker, the
// bookmark toggle and the question before a link goes to another application.

#include <gtest/gtest.h>

#include <zub_core/present/present.hpp>

#include <zubapp/chrome.hpp>
#include <zubapp/settings.hpp>
#include <zubapp/store.hpp>

#include "support/chrome_window.hpp"

using namespace zubapp;

namespace {

class CommandsTest : public test_chrome::ChromeWindowTest {
protected:
    void SetUp() override
    {
        ChromeWindowTest::SetUp();
        // Sharing and questions need a window in front.
        kit->open_window(zub_spec::NodeId::from_parts(1, 0), zub_spec::WindowOptions {}, false);
        // The library lives as long as the process: start from none, whatever ran before.
        zubapp::settings::clear_bookmarks();
        ASSERT_TRUE(bookmarks_become([](const std::vector<store::Bookmark>& marks) { return marks.empty(); }));
    }
    // A coroutine of its own, not a member of a temporary: the frame keeps its argument.
    static zub_async::Task<void> read_bookmarks(std::shared_ptr<std::optional<std::vector<store::Bookmark>>> out)
    {
        auto read = store::read<std::vector<store::Bookmark>>([](store::ModelContainer& c) { return store::bookmarks(c); });
        auto got = co_await read;
        *out = got.is_ok() ? got.value() : std::vector<store::Bookmark> {};
    }
    // The bookmarks as the library holds them, read through its worker.
    std::vector<store::Bookmark> bookmarks()
    {
        auto list = std::make_shared<std::optional<std::vector<store::Bookmark>>>();
        zub_core::present::task(read_bookmarks(list));
        EXPECT_TRUE(settle([&] { return list->has_value(); }));
        return list->value_or(std::vector<store::Bookmark> {});
    }
    // Until the library's bookmarks satisfy `check`.
    template <class F>
    bool bookmarks_become(F check)
    {
        for (int i = 0; i < 200; ++i) {
            turn();
            if (check(bookmarks()))
                return true;
        }
        return false;
    }
};

} // namespace

TEST_F(CommandsTest, ShareAndBookmarkDoNothingWithoutAPage)
{
    chrome::share_current(*browser);
    chrome::bookmark_current(*browser);
    browser->load_in_current("about:blank", true);
    turn();
    chrome::share_current(*browser);
    chrome::bookmark_current(*browser);
    for (int i = 0; i < 20; ++i)
        turn();
    EXPECT_EQ(kit->count("share"), 0u);
    EXPECT_TRUE(bookmarks().empty());
}

TEST_F(CommandsTest, ShareShowsThePickerForTheCurrentPage)
{
    browser->load_in_current("https://share.test/a#part", true);
    turn();
    chrome::share_current(*browser);
    ASSERT_TRUE(settle([&] {
        turn();
        return kit->count("share") == 1;
    }));
    EXPECT_EQ(kit->calls_named("share").front().detail, "https://share.test/a#part");
}

TEST_F(CommandsTest, BookmarkingTwiceRemovesTheBookmark)
{
    browser->load_in_current("https://marks.test/page", true);
    current().title.set("Marked Page");
    turn();
    chrome::bookmark_current(*browser);
    // The page's own title cannot be asked here: the tab's title is kept.
    ASSERT_TRUE(bookmarks_become([](const std::vector<store::Bookmark>& marks) {
        return marks.size() == 1 && marks[0].url == "https://marks.test/page" && marks[0].title == "Marked Page";
    }));
    chrome::bookmark_current(*browser);
    EXPECT_TRUE(bookmarks_become([](const std::vector<store::Bookmark>& marks) { return marks.empty(); }));
}

TEST_F(CommandsTest, ALinkForAnotherApplicationGoesOnlyWithConsent)
{
    struct Case {
        std::size_t button;
        bool opens;
    };
    for (auto c : { Case { 0, false }, Case { 1, true } }) {
        SCOPED_TRACE(c.button);
        std::size_t before = kit->opened_urls().size();
        chrome::app_link(current(), "zoommtg://meet.example.test/42");
        turn();
        auto pending = zub_core::present::pending_presentation();
        ASSERT_TRUE(pending.has_value()) << "the question is asked first";
        const auto& alert = std::get<zub_spec::present::Alert>(pending->second.value);
        ASSERT_EQ(alert.buttons.size(), 2u);
        EXPECT_EQ(zub_localization::strip_isolates(alert.buttons[1].title), "Open");
        EXPECT_EQ(kit->opened_urls().size(), before);
        zub_core::present::respond_presentation(pending->first, zub_spec::PresentResult { zub_spec::PresentResult::Button { c.button } });
        turn();
        ASSERT_EQ(kit->opened_urls().size(), before + (c.opens ? 1 : 0));
        if (c.opens) {
            EXPECT_EQ(kit->opened_urls().back(), "zoommtg://meet.example.test/42");
        }
    }
}

// Library actions, the version they move and the bookmark loader, on the
// process's library worker.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include <zubapp/library.hpp>

#include "support/library.hpp"
#include "support/loop.hpp"

using namespace zubapp;

namespace {

class LibraryTest : public test_loop::LoopTest {
protected:
    std::vector<store::Bookmark> stored_bookmarks()
    {
        return store::read<std::vector<store::Bookmark>>([](store::ModelContainer& c) { return store::bookmarks(c); }).wait().value();
    }
    bool bookmarked(std::string_view url)
    {
        for (const auto& b : stored_bookmarks())
            if (b.url == url)
                return true;
        return false;
    }
    // Waits until the version has moved `n` more times.
    void await_changes(std::uint64_t before, std::uint64_t n)
    {
        ASSERT_TRUE(settle([&] { return zub_reactive::untrack([] { return library::version(); }) >= before + n; }));
    }
    static std::uint64_t now_version() { return zub_reactive::untrack([] { return library::version(); }); }
};

} // namespace

TEST_F(LibraryTest, ToggleAddsThenRemovesAndMovesTheVersionEachTime)
{
    auto v = now_version();
    library::toggle_bookmark("https://toggle.test/page", " Toggle ");
    await_changes(v, 1);
    EXPECT_TRUE(bookmarked("https://toggle.test/page"));
    library::toggle_bookmark("https://toggle.test/page#section", "again");
    await_changes(v, 2);
    EXPECT_FALSE(bookmarked("https://toggle.test/page")) << "the same page, apart from its fragment";
}

TEST_F(LibraryTest, LoadersFollowTheVersion)
{
    auto first = in_scope([] { return library::bookmarks(); });
    auto second = in_scope([] { return library::bookmarks(); });
    auto holds = [](zub_reactive::Signal<std::vector<store::Bookmark>> list, std::string_view url) {
        auto marks = list.get_untracked();
        return std::any_of(marks.begin(), marks.end(), [&](const store::Bookmark& b) { return b.url == url; });
    };
    library::toggle_bookmark("https://loader.test/", "Loader");
    ASSERT_TRUE(settle([&] { return holds(first, "https://loader.test/") && holds(second, "https://loader.test/"); }))
        << "each loader reads again after the change";

    // is_bookmarked compares history keys and tracks the list.
    int runs = 0;
    bool answer = false;
    in_scope([&] {
        zub_reactive::Effect::create([&, first] {
            ++runs;
            answer = library::is_bookmarked(first, "https://loader.test/#frag");
        });
    });
    EXPECT_TRUE(answer);
    library::toggle_bookmark("https://loader.test/", "");
    ASSERT_TRUE(settle([&] { return !holds(first, "https://loader.test/"); }));
    EXPECT_FALSE(answer);
    EXPECT_GE(runs, 2);

    EXPECT_FALSE(library::is_bookmarked(first, "about:blank"));
}

TEST_F(LibraryTest, OnlyWebAndFileAddressesCountAsBookmarked)
{
    auto list = in_scope([] { return library::bookmarks(); });
    library::toggle_bookmark("ftp://files.test/a", "ftp");
    ASSERT_TRUE(settle([&] {
        auto marks = list.get_untracked();
        return std::any_of(marks.begin(), marks.end(), [](const store::Bookmark& b) { return b.url == "ftp://files.test/a"; });
    }));
    EXPECT_FALSE(library::is_bookmarked(list, "ftp://files.test/a")) << "even when exactly that address is bookmarked";
    auto v = now_version();
    library::toggle_bookmark("ftp://files.test/a", "");
    await_changes(v, 1);
    EXPECT_FALSE(bookmarked("ftp://files.test/a")) << "a bookmark without a history key still toggles by its address";
}

TEST_F(LibraryTest, MovesRemovesAndDeletesMoveTheVersion)
{
    auto v = now_version();
    library::move_bookmark(987654, 0);
    library::remove_bookmark(987654);
    library::delete_history({ 987654 });
    await_changes(v, 3);
}

TEST_F(LibraryTest, WhatAnotherProgramWroteIsReadAndTold)
{
    library::toggle_bookmark("https://outside.test/", "Before");
    ASSERT_TRUE(settle([&] { return bookmarked("https://outside.test/"); }));
    auto v = now_version();
    // Another program edits the file while the library holds the record.
    std::filesystem::path file = std::filesystem::path(std::getenv("ZUB_DATA_DIR")) / "library.db";
    library_support::shell(file, "UPDATE bookmarks SET title = 'Renamed outside' WHERE url = 'https://outside.test/'");
    std::string title;
    for (const auto& b : stored_bookmarks())
        if (b.url == "https://outside.test/")
            title = b.title;
    EXPECT_EQ(title, "Renamed outside") << "the next read sees the file as it is";
    await_changes(v, 1);

    // Nothing changed outside: looking again tells nobody.
    v = now_version();
    store::check_external();
    EXPECT_EQ(stored_bookmarks().size(), 1u);
    loop().run_ready();
    EXPECT_EQ(now_version(), v);
}

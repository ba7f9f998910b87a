#include <gtest/gtest.h>

#include <map>

#include <velto_model/tabs.hpp>

#include <cmath>
#include <limits>

using namespace velto_model::tabs;

TEST(TabPlacement, InsertionIndexFollowsOpenerAndRun)
{
    const std::vector<TabKey> order = { 10, 20, 30, 40 };
    struct Case {
        std::optional<TabKey> opener;
        std::optional<TabKey> last_child;
        std::size_t expected;
        const char* why;
    };
    const Case cases[] = {
        { std::nullopt, std::nullopt, 4, "no opener appends" },
        { 99, std::nullopt, 4, "opener gone appends" },
        { 20, std::nullopt, 2, "right after the opener" },
        { 20, 30, 3, "after the run's last tab" },
        { 20, 10, 2, "last child moved before the opener" },
        { 20, 99, 2, "last child gone" },
        { 40, std::nullopt, 4, "opener at the end" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(insertion_index(order, c.opener, c.last_child), c.expected) << c.why;
    EXPECT_EQ(insertion_index({}, TabKey { 1 }, std::nullopt), 0u) << "empty order";
}

TEST(TabPlacement, BackgroundTabsLineUpAfterTheirOpener)
{
    std::vector<TabKey> order = { 1, 2 };
    OpenerRun run;
    auto open_from = [&](TabKey opener, TabKey child, Placement placement) {
        std::size_t at = insertion_index(order, opener, run.last_child(opener));
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), child);
        run.opened(opener, child, placement);
    };
    open_from(1, 100, Placement::Background);
    open_from(1, 101, Placement::Background);
    open_from(1, 102, Placement::Background);
    EXPECT_EQ(order, (std::vector<TabKey> { 1, 100, 101, 102, 2 }));

    run.selected(1);
    EXPECT_EQ(run.last_child(1), TabKey { 102 }) << "selecting the opener keeps the run";
    run.selected(2);
    EXPECT_EQ(run.opener(), std::nullopt);
    EXPECT_EQ(run.last(), std::nullopt);
    open_from(1, 103, Placement::Background);
    EXPECT_EQ(order, (std::vector<TabKey> { 1, 103, 100, 101, 102, 2 })) << "a new run starts after the opener";

    run.opened(1, 104, Placement::Foreground);
    EXPECT_EQ(run.last_child(1), std::nullopt) << "a foreground tab ends the run";
    run.opened(1, 105, Placement::Background);
    run.opened(std::nullopt, 106, Placement::Background);
    EXPECT_EQ(run.opener(), std::nullopt) << "no opener ends the run";
}

TEST(TabPlacement, SelectionAfterCloseFollowsOpeners)
{
    // Tabs named by letter, keyed by their place in the alphabet.
    constexpr TabKey A = 1, B = 2, C = 3, D = 4, E = 5, Q = 17, X = 24, Z = 26;
    struct Case {
        std::vector<TabKey> order;
        std::map<TabKey, TabKey> openers;
        TabKey closed;
        std::optional<TabKey> next;
        const char* why;
    };
    const Case cases[] = {
        { { A, C, D, E }, { { C, A }, { D, A } }, C, D, "a sibling from the same opener" },
        { { A, X, C, E }, { { C, A } }, C, A, "no sibling: the opener, also when not next to it" },
        { { B, D, C }, { { C, D }, { B, D } }, C, B, "the nearest sibling before it" },
        { { A, B, C }, { { B, A }, { C, A } }, A, B, "a child after it" },
        { { B, A }, { { B, A } }, A, B, "a child before it" },
        { { A, B, C }, {}, B, C, "the right neighbour" },
        { { A, B, C }, {}, C, B, "the last: its left neighbour" },
        { { A }, {}, A, std::nullopt, "the only tab" },
        { { A, B }, {}, Z, std::nullopt, "not in the order" },
        { { A, B, C }, { { B, Q } }, B, C, "an opener that is gone counts as none" },
        { { A, B, C }, { { B, B } }, B, C, "a tab that names itself as opener" },
    };
    for (const auto& c : cases) {
        auto opener_of = [&](TabKey id) -> std::optional<TabKey> {
            auto it = c.openers.find(id);
            return it == c.openers.end() ? std::nullopt : std::optional<TabKey>(it->second);
        };
        EXPECT_EQ(select_after_close(c.order, c.closed, opener_of), c.next) << c.why;
    }
}

TEST(TabViews, UnloadsLeastRecentlyViewedBeyondKeep)
{
    std::vector<TabView> tabs;
    for (TabKey k = 0; k < 10; ++k)
        tabs.push_back({ k, static_cast<std::int64_t>(100 - k) });
    // Tab 9 is the oldest, tab 0 the newest; tab 5 is selected.
    auto out = views_to_unload(tabs, TabKey { 5 }, 4);
    EXPECT_EQ(out, (std::vector<TabKey> { 9, 8, 7, 6, 4, 3 }));

    EXPECT_EQ(views_to_unload(tabs, TabKey { 5 }, 0).size(), 9u) << "keep 0 behaves as keep 1";
    EXPECT_EQ(views_to_unload(tabs, TabKey { 5 }, 1).size(), 9u);
    EXPECT_TRUE(views_to_unload(tabs, TabKey { 5 }, 10).empty());
    EXPECT_TRUE(views_to_unload(tabs, TabKey { 5 }, 25).empty()) << "fewer tabs than keep";
    EXPECT_EQ(views_to_unload(tabs, std::nullopt, 8), (std::vector<TabKey> { 9, 8 })) << "no selection";

    const std::vector<TabView> ties = { { 1, 5 }, { 2, 5 }, { 3, 5 }, { 4, 9 } };
    EXPECT_EQ(views_to_unload(ties, TabKey { 4 }, 2), (std::vector<TabKey> { 1, 2 })) << "equal times keep input order";
}

TEST(LoadProgressReport, NeverMovesBackwardsAndFinishesFull)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        LoadProgress from;
        bool loading;
        double progress;
        LoadProgress expected;
        const char* why;
    };
    const Case cases[] = {
        { { 0.0, false }, true, 0.0, { 0.1, true }, "a starting load shows a tenth" },
        { { 0.0, false }, true, 0.4, { 0.4, true }, "starting above a tenth" },
        { { 0.0, false }, true, nan, { 0.1, true }, "NaN counts as 0 when starting" },
        { { 0.0, false }, true, inf, { 0.1, true }, "infinity counts as 0" },
        { { 0.5, true }, true, 0.3, { 0.5, true }, "never backwards" },
        { { 0.5, true }, true, 0.7, { 0.7, true }, "moves forward" },
        { { 0.5, true }, true, nan, { 0.5, true }, "NaN leaves a running load" },
        { { 0.5, true }, true, 1.5, { 1.0, true }, "clamped to 1" },
        { { 0.5, true }, true, -2.0, { 0.5, true }, "negative clamps to 0" },
        { { 0.5, true }, false, 0.2, { 1.0, false }, "a finished load is full" },
        { { 0.3, false }, false, 0.9, { 0.3, false }, "not loading twice keeps the fraction" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.from.report(c.loading, c.progress), c.expected) << c.why;
    EXPECT_EQ(LoadProgress {}, (LoadProgress { 0.0, false }));
}

TEST(FormatBytes, MatchesTheTableByteForByte)
{
    struct Case {
        std::uint64_t n;
        const char* text;
    };
    const Case cases[] = {
        { 0, "0 bytes" },
        { 1, "1 bytes" },
        { 999, "999 bytes" },
        { 1000, "1.0 KB" },
        { 9949, "9.9 KB" },
        { 9950, "10 KB" },
        { 999'499, "999 KB" },
        { 999'500, "1.0 MB" },
        { 1'500'000, "1.5 MB" },
        { 12'345'678'901, "12 GB" },
        { 1'000'000'000'000'000'000, "1000000 TB" },
        { 999'500'000'000, "1.0 TB" },
        { std::numeric_limits<std::uint64_t>::max(), "18446744 TB" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_bytes(c.n), c.text) << c.n;
}

// The row constructors: their ids, and a choice row and its preference in
// step both ways without a loop.

#include <gtest/gtest.h>

#include <zub_piece_settings/rows.hpp>
#include <zub_pieces/leaves/progress.hpp>

#include "harness.hpp"

namespace {

using namespace zub_piece_settings;
using settings_test::Harness;
using settings_test::choice_of;
using settings_test::on_fresh_thread;
using zub_part_preferences::typed::Pref;

const Pref<bool> RESTORE { "velto.tabs.restore", [] { return true; } };
const Pref<std::string> ENGINE { "velto.search.engine", [] { return std::string("duck"); } };
const Pref<std::int64_t> CLOSE_AFTER { "velto.tabs.close_after", [] { return std::int64_t { 0 }; } };
const Pref<std::string> ODD_KEY { "velto.a b:c", [] { return std::string(); } };

std::vector<std::pair<std::string, std::string>> engines()
{
    return { { "duck", "DuckDuckGo" }, { "google", "Google" }, { "custom", "Custom" } };
}

Signal<std::size_t> index_of(const Row& row) { return choice_of(row).selected; }

TEST(SettingsRows, PreferenceRowsCarryThePreferenceKeyAsTheirId)
{
    on_fresh_thread([](Harness&) {
        struct Case {
            Row row;
            std::string id;
        };
        std::vector<Case> cases;
        cases.push_back({ rows::toggle(RESTORE, "Restore tabs"), "pref:velto.tabs.restore" });
        cases.push_back({ rows::text(ENGINE, "Engine"), "pref:velto.search.engine" });
        cases.push_back({ rows::choice(ENGINE, "Engine", engines()), "pref:velto.search.engine" });
        cases.push_back({ rows::text(ODD_KEY, "Odd"), "pref:velto.a%20b%3Ac" });
        for (const Case& c : cases) {
            ASSERT_TRUE(c.row.id.has_value());
            EXPECT_EQ(c.row.id->text(), c.id);
        }
        EXPECT_FALSE(rows::action("Clear", [] {}).id.has_value());
        EXPECT_FALSE(rows::navigate("More", [] { return zub_pieces::leaves::spacer(); }).id.has_value());
    });
}

TEST(SettingsRows, AChoiceFollowsItsPreferenceAndWritesOnlyChanges)
{
    on_fresh_thread([](Harness& h) {
        h.store->set("velto.search.engine", "google");
        Row row = rows::choice(ENGINE, "Engine", engines());
        Signal<std::size_t> index = index_of(row);
        Signal<std::string> pref = ENGINE.signal();
        EXPECT_EQ(index.get_untracked(), 1u) << "the stored value's position";

        int writes = 0;
        zub_reactive::watch([pref] { return pref.get(); }, [&](const std::string&, const std::string&) { ++writes; });

        index.set(2);
        h.settle();
        EXPECT_EQ(pref.get_untracked(), "custom");
        EXPECT_EQ(writes, 1);
        EXPECT_EQ(index.get_untracked(), 2u) << "the change does not come back";
        h.settle();
        EXPECT_EQ(h.store->get("velto.search.engine"), "custom");

        // Picking the option already selected writes nothing.
        index.set(2);
        h.settle();
        EXPECT_EQ(writes, 1);

        // A change made elsewhere moves the picker; a value not among the options leaves it.
        pref.set("duck");
        h.settle();
        EXPECT_EQ(index.get_untracked(), 0u);
        pref.set("bing");
        h.settle();
        EXPECT_EQ(index.get_untracked(), 0u);
        EXPECT_EQ(pref.get_untracked(), "bing") << "nothing overwrites it";

        // An index outside the options is ignored.
        index.set(7);
        h.settle();
        EXPECT_EQ(pref.get_untracked(), "bing");
    });
}

TEST(SettingsRows, AStoredValueNotAmongTheOptionsShowsTheFirstAndStays)
{
    on_fresh_thread([](Harness& h) {
        h.store->set("velto.tabs.close_after", "5");
        Row row = rows::choice(CLOSE_AFTER, "Close after",
                               std::vector<std::pair<std::int64_t, std::string>> { { 0, "Never" }, { 1, "A day" }, { 7, "A week" } });
        EXPECT_EQ(index_of(row).get_untracked(), 0u);
        h.settle();
        EXPECT_EQ(CLOSE_AFTER.signal().get_untracked(), 5);
        EXPECT_EQ(h.store->get("velto.tabs.close_after"), "5");
        index_of(row).set(1);
        h.settle();
        EXPECT_EQ(CLOSE_AFTER.signal().get_untracked(), 1);
    });
}

TEST(SettingsRows, TwoChoiceRowsOverOnePreferenceShowTheSameSelection)
{
    on_fresh_thread([](Harness& h) {
        Row first = rows::choice(ENGINE, "Engine", engines());
        Row second = rows::choice(ENGINE, "Engine", engines());
        index_of(first).set(1);
        h.settle();
        EXPECT_EQ(index_of(second).get_untracked(), 1u);
        EXPECT_EQ(ENGINE.signal().get_untracked(), "google");
    });
}

TEST(SettingsRows, ANavigateRowBuildsItsPageOnEveryTap)
{
    on_fresh_thread([](Harness&) {
        int built = 0;
        Row row = rows::navigate("More", [&] {
            ++built;
            return zub_pieces::leaves::spacer();
        });
        const auto& navigate = settings_test::payload<RowKind::Navigate>(row);
        static_cast<void>(navigate.page());
        static_cast<void>(navigate.page());
        EXPECT_EQ(built, 2);
    });
}

} // namespace

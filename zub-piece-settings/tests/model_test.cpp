// The settings description: how rows fall into sections, the builders that
// only some kinds take, and how installation collects, filters and orders
// the groups of the description and of its providers.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_piece_settings/install.hpp>
#include <zub_piece_settings/model.hpp>

#include "harness.hpp"
#include "state.hpp"

namespace {

using namespace zub_piece_settings;
using settings_test::Harness;
using settings_test::on_fresh_thread;
using settings_test::payload;

Row note(std::string title) { return Row(std::move(title), RowKind::Note {}); }

std::vector<std::size_t> section_sizes(const Group& group)
{
    std::vector<std::size_t> sizes;
    for (const Section& section : group.sections)
        sizes.push_back(section.rows.size());
    return sizes;
}

std::vector<std::string> ids(const std::vector<Group>& groups)
{
    std::vector<std::string> out;
    for (const Group& group : groups)
        out.push_back(group.id);
    return out;
}

TEST(SettingsModel, RowsJoinTheLastSectionOnlyWhileItIsUntitled)
{
    struct Case {
        const char* why;
        Group group;
        std::vector<std::size_t> sizes;
    };
    std::vector<Case> cases;
    cases.push_back({ "a group without sections gets one", Group("a", "A").row(note("1")), { 1 } });
    cases.push_back({ "a second row joins it", Group("a", "A").row(note("1")).row(note("2")), { 2 } });
    cases.push_back({ "after a titled section a new one starts",
                      Group("a", "A").section(Section().title("T").row(note("1"))).row(note("2")).row(note("3")),
                      { 1, 2 } });
    cases.push_back({ "a section with only a footer takes none",
                      Group("a", "A").section(Section().footer("F").row(note("1"))).row(note("2")),
                      { 1, 1 } });
    cases.push_back({ "an untitled section given explicitly takes rows",
                      Group("a", "A").section(Section().row(note("1"))).row(note("2")),
                      { 2 } });
    for (const Case& c : cases)
        EXPECT_EQ(section_sizes(c.group), c.sizes) << c.why;
}

// A text source, a fixed or a dynamic one, is a title as it is.
TEST(SettingsModel, ATextSourceIsATitleItself)
{
    int reads = 0;
    Row dynamic(TextSource::dynamic([&reads] { return "Read " + std::to_string(++reads); }), RowKind::Note {});
    Group group = Group("a", TextSource::fixed("A")).row(Row(TextSource::fixed("Fixed"), RowKind::Note {}).with_caption(TextSource::fixed("Caption")));
    EXPECT_EQ(dynamic.title.resolve(), "Read 1");
    EXPECT_EQ(dynamic.title.resolve(), "Read 2") << "read anew each time";
    EXPECT_EQ(group.title.resolve(), "A");
    ASSERT_EQ(group.sections.size(), 1u);
    ASSERT_TRUE(group.sections[0].rows[0].caption);
    EXPECT_EQ(group.sections[0].rows[0].title.resolve(), "Fixed");
    EXPECT_EQ(group.sections[0].rows[0].caption->resolve(), "Caption");
}

TEST(SettingsModel, KindSpecificBuildersLeaveOtherKindsUnchanged)
{
    auto on = zub_reactive::Signal<bool>::create(false);
    auto text = zub_reactive::Signal<std::string>::create("");
    Row toggle = Row("Toggle", RowKind::Toggle { on }).placeholder("ignored").confirm("ignored").confirm_label("ignored");
    on.set(true);
    EXPECT_TRUE(payload<RowKind::Toggle>(toggle).value.get_untracked()) << "the row holds the same signal";

    Row field = Row("Text", RowKind::Text { std::nullopt, text, false }).placeholder("Type here").confirm("ignored");
    ASSERT_TRUE(payload<RowKind::Text>(field).placeholder.has_value());
    EXPECT_EQ(payload<RowKind::Text>(field).placeholder->initial(), "Type here");

    Row action = Row("Clear", RowKind::Action { std::nullopt, std::nullopt, std::nullopt, Task([] {}) })
                     .placeholder("ignored")
                     .confirm("Really?")
                     .confirm_label("Clear");
    const auto& made = payload<RowKind::Action>(action);
    ASSERT_TRUE(made.confirm && made.confirm_label);
    EXPECT_EQ(made.confirm->initial(), "Really?");
    EXPECT_EQ(made.confirm_label->initial(), "Clear");

    Row replaced = note("n").with_caption("one").with_caption("two");
    EXPECT_EQ(replaced.caption->initial(), "two") << "a caption replaces the earlier one";
}

// The providers' functions are plain functions: what they were asked is kept here.
std::vector<std::string>& asked()
{
    static std::vector<std::string> log;
    return log;
}

bool yes() { return true; }
bool no() { return false; }
bool asked_yes()
{
    asked().push_back("available");
    return true;
}
void prepare() { asked().push_back("prepare"); }
Group build_extra()
{
    asked().push_back("build");
    return Group("extra", "Extra").order(40);
}
Group build_early() { return Group("early", "Early"); }
Group build_hidden() { return Group("hidden", "Hidden"); }

const Provider EXTRA { "extra", &asked_yes, &build_extra, &prepare, 0 };
const Provider EARLY { "early", &yes, &build_early, nullptr, -1 };
const Provider UNAVAILABLE { "hidden", &no, &build_hidden, nullptr, 0 };
const Provider EXCLUDED { "excluded", &asked_yes, &build_hidden, nullptr, 0 };

TEST(SettingsModel, GroupsSortStablyByOrderWithProviderGroupsAfterExplicitOnes)
{
    on_fresh_thread([](Harness&) {
        asked().clear();
        register_provider(EXTRA);
        Preferences description = Preferences()
                                      .group(Group("general", "General"))
                                      .group(Group("late", "Late").order(1))
                                      .group(Group("search", "Search"))
                                      .provider(EXTRA)
                                      .provider(EARLY)
                                      .provider(UNAVAILABLE)
                                      .provider(EXCLUDED)
                                      .without_provider("excluded");
        std::vector<Group> groups = zub_piece_settings::detail::resolve_groups(description);
        EXPECT_EQ(ids(groups), (std::vector<std::string> { "early", "general", "search", "extra", "late" }))
            << "order -1 first, equal orders in the sequence they came, the provider's order replaces the group's";
        EXPECT_EQ(groups[3].order_value, 0) << "the provider's order, not the built group's 40";
        EXPECT_EQ(asked(), (std::vector<std::string> { "available", "prepare", "build" }))
            << "one group for a provider given twice, and the excluded one is not asked";
    });
}

TEST(SettingsModel, OnlyExplicitProvidersIgnoresTheRegisteredOnes)
{
    on_fresh_thread([](Harness&) {
        register_provider(EARLY);
        register_provider(EARLY);
        Preferences plain = Preferences().group(Group("general", "General"));
        EXPECT_EQ(ids(zub_piece_settings::detail::resolve_groups(plain)), (std::vector<std::string> { "early", "general" }));
        Preferences only = Preferences().group(Group("general", "General")).explicit_providers_only();
        EXPECT_EQ(ids(zub_piece_settings::detail::resolve_groups(only)), (std::vector<std::string> { "general" }));
    });
}

TEST(SettingsModel, AHiddenGroupIsAbsentEverywhereAndLookupsTakeTheFirstVisible)
{
    on_fresh_thread([](Harness& h) {
        auto shown = zub_reactive::Signal<bool>::create(false);
        Prefs prefs = Preferences()
                          .group(Group("general", "General"))
                          .group(Group("privacy", "Hidden privacy").visible_when([shown] { return shown.get_untracked(); }))
                          .group(Group("privacy", "Privacy"))
                          .group(Group("search", "Search").visible_when([] { return false; }))
                          .install();
        std::vector<std::string> visible;
        for (const Group* group : prefs.installed->visible_groups())
            visible.push_back(group->id);
        EXPECT_EQ(visible, (std::vector<std::string> { "general", "privacy" }));
        ASSERT_NE(prefs.installed->visible_group("privacy"), nullptr);
        EXPECT_EQ(prefs.installed->visible_group("privacy")->title.initial(), "Privacy");
        shown.set(true);
        EXPECT_EQ(prefs.installed->visible_group("privacy")->title.initial(), "Hidden privacy")
            << "the predicate is asked again at each lookup";
        EXPECT_FALSE(open_at("search")) << "a hidden group cannot be reached by its route";
        EXPECT_FALSE(h.find("prefs_group:search").has_value());
        EXPECT_EQ(SettingsRoute::keyed("search").title(), "search");
    });
}

} // namespace

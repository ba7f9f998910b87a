// Pickers over a value signal: the control shows the chosen option, the
// user's pick writes its value once, and the program's changes patch the
// control without coming back as a pick.

#include <zub_pieces/testing/pieces_fixture.hpp>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include <zub_core/layout/engine.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_localization_ui/localized_text.hpp>
#include <zub_pieces/inputs/picker.hpp>
#include <zub_reactive/signal.hpp>

using namespace pieces_support;
using namespace zub_pieces::inputs;
namespace props = zub_spec::props;
namespace ev = zub_spec::events;
using Patch = props::PickerPatch;

namespace {

class Pickers : public PiecesTest {
protected:
    zub_reactive::Signal<std::size_t> choice(std::size_t value)
    {
        return scope.enter([value] { return zub_reactive::Signal<std::size_t>::create(value); });
    }
    static std::vector<std::pair<std::size_t, std::string>> off_on()
    {
        return { { 0, "Off" }, { 1, "On" } };
    }
    // The patches that reached the node since the last call.
    std::vector<Patch> take(RNode node)
    {
        std::vector<Patch> all = patches<Patch>(node);
        std::vector<Patch> fresh(all.begin() + static_cast<std::ptrdiff_t>(m_seen[node.index]), all.end());
        m_seen[node.index] = all.size();
        return fresh;
    }
    bool needs_measure(RNode node)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) { return static_cast<Tree&>(t).node(node)->needs_measure; });
    }
    // Measures the node, so that only a later patch can ask for it again.
    void measured(RNode node)
    {
        zub_core::tree::with_tree(
            [&](TreeOps& t) { zub_core::layout::measure_node(static_cast<Tree&>(t), node, zub_spec::Proposal {}); });
        ASSERT_FALSE(needs_measure(node));
    }
    static Patch selected(std::size_t i) { return Patch { Patch::Selected { i } }; }

private:
    std::map<std::uint32_t, std::size_t> m_seen;
};

} // namespace

TEST_F(Pickers, BuildsTheLabelsWithTheChosenOptionSelected)
{
    auto value = choice(1);
    RNode node = build(picker(value, off_on()));
    settle();
    EXPECT_EQ(kind(node), "zub.picker");
    const auto& p = props_of<props::PickerProps>(node);
    EXPECT_EQ(p.titles, (std::vector<std::string> { "Off", "On" }));
    EXPECT_EQ(p.selected, 1u);
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.presentation, props::PickerPresentation::PopUp) << "the menu style by default";
    EXPECT_TRUE(take(node).empty()) << "nothing is patched after the build";

    // Values need not be positions: the selection maps through them.
    auto far = choice(30);
    RNode mapped = build(picker(far, std::vector<std::pair<std::size_t, std::string>> { { 10, "a" }, { 30, "c" } }));
    EXPECT_EQ(props_of<props::PickerProps>(mapped).selected, 1u);
    auto missing = choice(7);
    RNode absent = build(picker(missing, off_on()));
    EXPECT_EQ(props_of<props::PickerProps>(absent).selected, 0u) << "a value that is no option shows the first";
}

TEST_F(Pickers, TheProgramsChangesPatchTheSelectionOnce)
{
    auto value = choice(1);
    RNode node = build(picker(value, off_on()));
    settle();
    struct Step {
        std::size_t set;
        std::vector<Patch> expected;
        const char* why;
    };
    const std::vector<Step> steps = {
        { 0, { selected(0) }, "a new option is shown" },
        { 0, {}, "the same value again patches nothing" },
        { 5, {}, "a value that is no option patches nothing" },
        { 0, { selected(0) }, "back to an option patches its index" },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        value.set(s.set);
        settle();
        EXPECT_EQ(take(node), s.expected);
    }
    EXPECT_EQ(value.get_untracked(), 0u);
}

TEST_F(Pickers, AUsersPickWritesTheValueAndComesBackAsTheShownIndexOnly)
{
    auto value = choice(10);
    RNode node = build(picker(value, std::vector<std::pair<std::size_t, std::string>> { { 10, "a" }, { 20, "b" } }));
    settle();
    int writes = 0;
    scope.enter([&] { zub_reactive::watch([value] { return value.get(); }, [&writes](std::size_t, std::size_t) { ++writes; }); });

    emit(node, ev::Selected { 1 });
    settle();
    EXPECT_EQ(value.get_untracked(), 20u);
    EXPECT_EQ(writes, 1) << "the pick is reported once";
    EXPECT_EQ(take(node), std::vector { selected(1) }) << "the binding sends the index the control already shows";

    emit(node, ev::Selected { 1 });
    settle();
    EXPECT_EQ(value.get_untracked(), 20u);
    EXPECT_EQ(writes, 2) << "picking the shown option writes its value again";
    EXPECT_TRUE(take(node).empty()) << "and patches nothing";

    emit(node, ev::Selected { 2 });
    emit(node, ev::Toggled { true });
    settle();
    EXPECT_EQ(value.get_untracked(), 20u) << "an index past the options and other events are ignored";
    EXPECT_EQ(writes, 2);
}

TEST_F(Pickers, NewOptionsPatchTheListThenTheSelection)
{
    auto value = choice(1);
    auto second = scope.enter([] { return zub_reactive::Signal<std::string>::create("On"); });
    RNode node = build(picker(value, std::vector<std::pair<std::size_t, zub_reactive::Signal<std::string>>> {
                                         { 0, scope.enter([] { return zub_reactive::Signal<std::string>::create("Off"); }) },
                                         { 1, second } }));
    settle();
    measured(node);
    second.set("Enabled");
    zub_reactive::flush_sync();
    EXPECT_TRUE(needs_measure(node)) << "the control's natural size follows its texts";
    EXPECT_EQ(take(node), (std::vector { Patch { Patch::Options { {}, { "Off", "Enabled" } } }, selected(1) }));
    second.set("Enabled");
    settle();
    EXPECT_TRUE(take(node).empty()) << "equal labels patch nothing";

    // The dynamic form: a pick maps to the value shown at that index now.
    auto list = scope.enter([] { return zub_reactive::Signal<std::vector<std::size_t>>::create({ 4, 5 }); });
    auto picked = choice(5);
    RNode dynamic = build(picker(picked, [list] {
        OptionList out;
        for (std::size_t v : list.get())
            out.emplace_back(v, zub_pieces::sources::into_text(std::to_string(v)));
        return out;
    }));
    EXPECT_EQ(props_of<props::PickerProps>(dynamic).selected, 1u);
    list.set({ 5, 6, 7 });
    settle();
    EXPECT_EQ(take(dynamic), (std::vector { Patch { Patch::Options { {}, { "5", "6", "7" } } }, selected(0) }));
    emit(dynamic, ev::Selected { 2 });
    settle();
    EXPECT_EQ(picked.get_untracked(), 7u);
}

TEST_F(Pickers, LocalizedLabelsFollowTheLocale)
{
    static constexpr zub_localization::CatalogEntry catalogs[] = {
        { "en", "off = Off\non = On\n" },
        { "fr", "off = Désactivé\non = Activé\n" },
    };
    zub_localization::install("en", catalogs);
    zub_localization::set_locale("en");
    auto value = choice(1);
    std::array<std::pair<std::size_t, zub_localization_ui::LocalizedText>, 2> options = {
        std::pair { std::size_t { 0 }, zub_localization_ui::tr("off") },
        std::pair { std::size_t { 1 }, zub_localization_ui::tr("on") },
    };
    RNode node = build(picker(value, options));
    settle();
    EXPECT_EQ(props_of<props::PickerProps>(node).titles, (std::vector<std::string> { "Off", "On" }));
    zub_localization::set_locale("fr");
    settle();
    EXPECT_EQ(take(node), (std::vector { Patch { Patch::Options { {}, { "Désactivé", "Activé" } } }, selected(1) }))
        << "one options patch, then the selected index again";
    zub_localization::set_locale("en");
    settle();
}

TEST_F(Pickers, EnabledFollowsItsValueAndNeedsOptions)
{
    auto value = choice(0);
    RNode empty = build(picker(value, std::vector<std::pair<std::size_t, std::string>> {}));
    EXPECT_FALSE(props_of<props::PickerProps>(empty).enabled) << "no options: always disabled";
    EXPECT_EQ(props_of<props::PickerProps>(empty).selected, 0u);
    emit(empty, ev::Selected { 0 });
    settle();
    EXPECT_EQ(value.get_untracked(), 0u);

    auto on = scope.enter([] { return zub_reactive::Signal<bool>::create(false); });
    RNode node = build(picker(value, off_on()).enabled(on));
    settle();
    EXPECT_FALSE(props_of<props::PickerProps>(node).enabled);
    measured(node);
    on.set(true);
    zub_reactive::flush_sync();
    EXPECT_FALSE(needs_measure(node)) << "enabling does not change the size";
    EXPECT_EQ(take(node), std::vector { Patch { Patch::Enabled { true } } });
    on.set(true);
    settle();
    EXPECT_TRUE(take(node).empty());
}

TEST_F(Pickers, OnlyTheMenuStyleIsMeasuredAgainForANewSelection)
{
    struct Case {
        PickerStyle style;
        props::PickerPresentation shown;
        bool remeasures;
    };
    for (Case c : { Case { PickerStyle::Menu, props::PickerPresentation::PopUp, true },
                    Case { PickerStyle::Segmented, props::PickerPresentation::Segmented, false },
                    Case { PickerStyle::Radio, props::PickerPresentation::Radio, false } }) {
        SCOPED_TRACE(static_cast<int>(c.style));
        auto value = choice(0);
        RNode node = build(picker(value, off_on()).style(c.style));
        EXPECT_EQ(props_of<props::PickerProps>(node).presentation, c.shown);
        settle();
        measured(node);
        value.set(1);
        zub_reactive::flush_sync();
        EXPECT_EQ(needs_measure(node), c.remeasures);
        EXPECT_EQ(take(node), std::vector { selected(1) });
    }
    auto value = choice(0);
    RNode other = build(picker(value, off_on()).style_byte(9));
    EXPECT_EQ(props_of<props::PickerProps>(other).presentation, props::PickerPresentation::Radio) << "any other byte is radio";
}

TEST_F(Pickers, SeparatorsReachTheMenuAsGiven)
{
    auto value = choice(0);
    RNode node = build(picker(value, std::vector<std::pair<std::size_t, std::string>> { { 0, "a" }, { 1, "b" }, { 2, "c" }, { 3, "d" } })
                           .separators({ 0, 2 }));
    EXPECT_EQ(props_of<props::PickerProps>(node).separators, (std::vector<std::size_t> { 0, 2 }))
        << "the toolkit draws one before c; index 0 has no effect there";
}

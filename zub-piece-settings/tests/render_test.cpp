// Rows and composed pages on the recording toolkit: the stepper's parts and
// bounds, controls that follow their enabled state, captions, sections whose
// rows are all hidden, group forms and the hugging scroll layout.

#include <gtest/gtest.h>

#include <zub_core/layout/layout.hpp>
#include <zub_piece_settings/render.hpp>
#include <zub_piece_settings/rows.hpp>
#include <zub_pieces/leaves/label.hpp>

#include "harness.hpp"

namespace {

using namespace zub_piece_settings;
using settings_test::Harness;
using settings_test::on_fresh_thread;
using zub_core::tree::RNode;
namespace props = zub_spec::props;
namespace ev = zub_spec::events;

InstalledRef bare_settings()
{
    auto settings = std::make_shared<Installed>(Installed {
        {}, std::nullopt, TextSource::fixed("Preferences"), Signal<std::string>::create(""),
        Signal<std::vector<SettingsRoute>>::create({}), false, false });
    return settings;
}

Row stepper(Signal<double> value, double step, double min, double max)
{
    return Row("Zoom", RowKind::Stepper { value, step, min, max }).with_id(rows::pref_id("velto.zoom"));
}

TEST(SettingsRender, AStepperHasItsThreePartsUnderDerivedIds)
{
    on_fresh_thread([](Harness& h) {
        auto value = Signal<double>::create(100);
        h.build(row_piece(bare_settings(), stepper(value, 10, 50, 300)));
        h.settle();
        RNode down = h.target("pref_decrement:pref%3Avelto.zoom");
        RNode shown = h.target("pref:velto.zoom");
        RNode up = h.target("pref_increment:pref%3Avelto.zoom");
        EXPECT_EQ(h.kind(down), "zub.button");
        EXPECT_EQ(h.kind(shown), "zub.label");
        EXPECT_EQ(h.kind(up), "zub.button");
        EXPECT_EQ(settings_test::first_props<props::ButtonProps>(h.view(down)).title, "\u2212") << "the minus sign, not a hyphen";
        EXPECT_EQ(h.label_text(shown), "100");

        h.emit(up, ev::Pressed {});
        h.settle();
        EXPECT_EQ(value.get_untracked(), 110);
        EXPECT_EQ(h.label_text(shown), "110");
    });
}

TEST(SettingsRender, StepperBoundsAndShownValues)
{
    struct Case {
        const char* why;
        double value, step, min, max;
        const char* press; // "up", "down" or ""
        double after;
        bool down_enabled, up_enabled;
        const char* shown;
    };
    const Case cases[] = {
        { "at the maximum only minus works", 300, 10, 50, 300, "", 300, true, false, "300" },
        { "a step larger than the range lands on the minimum", 300, 1000, 50, 300, "down", 50, false, true, "50" },
        { "a step up stops at the maximum", 295, 10, 50, 300, "up", 300, true, false, "300" },
        { "above the maximum minus moves one step", 320, 10, 50, 300, "down", 310, true, false, "310" },
        { "below the minimum plus moves one step", 20, 10, 50, 300, "up", 30, false, true, "30" },
        { "2.7 shows 2", 2.7, 1, 0, 10, "", 2.7, true, true, "2" },
        { "-2.7 shows -2", -2.7, 1, -10, 10, "", -2.7, true, true, "-2" },
        { "-0.5 shows 0", -0.5, 1, -10, 10, "", -0.5, true, true, "0" },
        { "not a number disables both", std::nan(""), 1, 0, 10, "", std::nan(""), false, false, "0" },
    };
    for (const Case& c : cases) {
        on_fresh_thread([&](Harness& h) {
            auto value = Signal<double>::create(c.value);
            h.build(row_piece(bare_settings(), stepper(value, c.step, c.min, c.max)));
            h.settle();
            RNode down = h.target("pref_decrement:pref%3Avelto.zoom");
            RNode up = h.target("pref_increment:pref%3Avelto.zoom");
            if (std::string_view(c.press) == "up")
                h.emit(up, ev::Pressed {});
            if (std::string_view(c.press) == "down")
                h.emit(down, ev::Pressed {});
            h.settle();
            double now = value.get_untracked();
            if (std::isnan(c.after))
                EXPECT_TRUE(std::isnan(now)) << c.why;
            else
                EXPECT_EQ(now, c.after) << c.why;
            EXPECT_EQ(h.button_enabled(down), c.down_enabled) << c.why;
            EXPECT_EQ(h.button_enabled(up), c.up_enabled) << c.why;
            EXPECT_EQ(h.label_text(h.target("pref:velto.zoom")), c.shown) << c.why;
        });
    }
}

TEST(SettingsRender, AToggleFollowsItsEnabledClosureWithoutARebuild)
{
    on_fresh_thread([](Harness& h) {
        auto on = Signal<bool>::create(false);
        auto allowed = Signal<bool>::create(true);
        Row row = Row("Restore", RowKind::Toggle { on }).with_id(rows::pref_id("velto.tabs.restore")).enabled_when([allowed] {
            return allowed.get();
        });
        h.build(row_piece(bare_settings(), row));
        h.settle();
        RNode toggle = h.target("pref:velto.tabs.restore");
        ASSERT_EQ(h.kind(toggle), "zub.toggle");
        EXPECT_TRUE(settings_test::first_props<props::ToggleProps>(h.view(toggle)).enabled);
        allowed.set(false);
        h.settle();
        auto sent = h.view(toggle).patches_as<props::TogglePatch>();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), (props::TogglePatch { props::TogglePatch::Enabled { false } }));
        allowed.set(true);
        h.settle();
        EXPECT_EQ(h.view(toggle).patches_as<props::TogglePatch>().back(), (props::TogglePatch { props::TogglePatch::Enabled { true } }));
        EXPECT_EQ(h.target("pref:velto.tabs.restore"), toggle) << "the same node";
    });
}

TEST(SettingsRender, ACaptionAddsASecondLineInTheFootnoteStyle)
{
    on_fresh_thread([](Harness& h) {
        auto on = Signal<bool>::create(false);
        RNode plain = h.build(row_piece(bare_settings(), Row("Restore", RowKind::Toggle { on })));
        RNode captioned = h.build(row_piece(bare_settings(), Row("Restore", RowKind::Toggle { on }).with_caption("Reopen last tabs")));
        h.settle();
        EXPECT_EQ(h.all_of_kind(plain, "zub.label").size(), 1u);
        std::vector<RNode> labels = h.all_of_kind(captioned, "zub.label");
        ASSERT_EQ(labels.size(), 2u);
        EXPECT_EQ(h.label_text(labels[0]), "Restore");
        EXPECT_EQ(h.label_text(labels[1]), "Reopen last tabs");
        const auto& caption = settings_test::first_props<props::LabelProps>(h.view(labels[1]));
        EXPECT_EQ(caption.font.kind, zub_spec::TextFontKind { zub_spec::TextFontKind::Style::Footnote });
    });
}

// A person's pick reaches the preference, and a change of the preference
// elsewhere moves the picker, each once.
TEST(SettingsRender, AChoiceRowAndItsPreferenceStayInStepThroughThePicker)
{
    on_fresh_thread([](Harness& h) {
        const zub_part_preferences::typed::Pref<std::string> engine { "velto.search.engine", [] { return std::string("duck"); } };
        Row menu = rows::choice(engine, "Engine",
                                std::vector<std::pair<std::string, std::string>> { { "duck", "DuckDuckGo" }, { "google", "Google" } });
        Row segmented = rows::choice(engine, "Engine again",
                                     std::vector<std::pair<std::string, std::string>> { { "duck", "Duck" }, { "google", "Goo" } })
                            .with_id(rows::pref_id("velto.search.segmented"));
        std::get<RowKind::Choice>(segmented.kind.value).segmented = true;
        h.build(row_piece(bare_settings(), menu));
        h.build(row_piece(bare_settings(), segmented));
        h.settle();
        RNode picker = h.target("pref:velto.search.engine");
        RNode segments = h.target("pref:velto.search.segmented");
        ASSERT_EQ(h.kind(picker), "zub.picker");
        const auto& first = settings_test::first_props<props::PickerProps>(h.view(picker));
        EXPECT_EQ(first.titles, (std::vector<std::string> { "DuckDuckGo", "Google" }));
        EXPECT_EQ(first.presentation, props::PickerPresentation::PopUp);
        EXPECT_EQ(settings_test::first_props<props::PickerProps>(h.view(segments)).presentation, props::PickerPresentation::Segmented);

        Signal<std::string> pref = engine.signal();
        int writes = 0;
        h.scope.enter([&] { zub_reactive::watch([pref] { return pref.get(); }, [&](const std::string&, const std::string&) { ++writes; }); });
        h.emit(picker, ev::Selected { 1 });
        h.settle();
        EXPECT_EQ(pref.get_untracked(), "google");
        EXPECT_EQ(writes, 1) << "one write, no echo";
        auto sent = h.view(segments).patches_as<props::PickerPatch>();
        ASSERT_FALSE(sent.empty()) << "the other row follows";
        EXPECT_EQ(sent.back(), (props::PickerPatch { props::PickerPatch::Selected { 1 } }));

        pref.set("duck");
        h.settle();
        EXPECT_EQ(h.view(picker).patches_as<props::PickerPatch>().back(), (props::PickerPatch { props::PickerPatch::Selected { 0 } }));
        EXPECT_EQ(writes, 2);
    });
}

TEST(SettingsRender, ANoteIsItsTitleAlone)
{
    on_fresh_thread([](Harness& h) {
        RNode note = h.build(row_piece(bare_settings(), Row("Changes apply at once.", RowKind::Note {})));
        h.settle();
        std::vector<RNode> labels = h.all_of_kind(note, "zub.label");
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(h.label_text(labels[0]), "Changes apply at once.");
    });
}

TEST(SettingsRender, SectionsWithoutShownRowsAreLeftOutWithTheirTitles)
{
    on_fresh_thread([](Harness& h) {
        auto on = Signal<bool>::create(false);
        Section hidden = Section().title("Hidden").row(Row("Only", RowKind::Toggle { on }).visible_when([] { return false; }));
        EXPECT_FALSE(section_piece(bare_settings(), hidden, Shown::InWindow).has_value());

        Group group = Group("general", "General")
                          .section(std::move(hidden))
                          .section(Section().title("Shown").row(Row("Restore", RowKind::Toggle { on })))
                          .custom_content(PieceBuilder([] { return AnyPiece(zub_pieces::leaves::Label(TextSource::fixed("custom"))); }));
        h.build(composed_group_form(bare_settings(), group, Shown::InWindow));
        h.settle();
        std::optional<RNode> form = h.find("prefs_group:general");
        ASSERT_TRUE(form.has_value());
        std::vector<std::string> texts;
        for (RNode label : h.all_of_kind(*form, "zub.label"))
            texts.push_back(h.label_text(label));
        EXPECT_EQ(texts, (std::vector<std::string> { "Shown", "Restore", "custom" })) << "the custom piece comes last";
    });
}

// A child of a fixed size, a scroll bar of a fixed inset.
class FakeOps final : public zub_core::layout::LayoutOps {
public:
    double content_height = 0;
    double inset = 0;
    std::vector<zub_spec::Proposal> measured;
    std::optional<zub_geometry::Rect> placed;
    std::optional<zub_geometry::Size> content;

    zub_geometry::Size measure_child(RNode, zub_spec::Proposal proposal) override
    {
        measured.push_back(proposal);
        return { proposal.width.value_or(100), content_height };
    }
    void place_child(RNode, zub_geometry::Rect rect) override { placed = rect; }
    void place_child_native(RNode, zub_geometry::Rect rect) override { placed = rect; }
    zub_core::layout::Flex flex_of(RNode) override { return {}; }
    std::vector<RNode> children_of(RNode) override { return {}; }
    zub_geometry::Size measure_leaf(zub_spec::Proposal) override { return {}; }
    std::optional<double> baseline_of(RNode, zub_geometry::Size) override { return std::nullopt; }
    void set_scroll_content(zub_geometry::Size size) override { content = size; }
    double scroll_bar_inset(bool) override { return inset; }
};

TEST(SettingsRender, TheHuggingScrollIsAsTallAsItsContentUntilItNoLongerFits)
{
    HuggingScrollLayout layout;
    const std::vector<RNode> child { RNode { 1, 1 } };
    struct Case {
        const char* why;
        double content, inset;
        zub_spec::Proposal proposal;
        zub_geometry::Size size;
    };
    const Case sizes[] = {
        { "shorter content", 300, 0, { 500.0, 600.0 }, { 500, 300 } },
        { "taller content takes the offered height", 900, 0, { 500.0, 600.0 }, { 500, 600 } },
        { "no height offered", 900, 0, { 500.0, std::nullopt }, { 500, 900 } },
        { "no width offered", 300, 0, { std::nullopt, std::nullopt }, { 100, 300 } },
    };
    for (const Case& c : sizes) {
        FakeOps ops;
        ops.content_height = c.content;
        EXPECT_EQ(layout.measure(ops, child, c.proposal), c.size) << c.why;
        ASSERT_EQ(ops.measured.size(), 1u);
        EXPECT_FALSE(ops.measured[0].height.has_value()) << c.why;
    }
    FakeOps none;
    EXPECT_EQ(layout.measure(none, {}, { std::nullopt, 50.0 }), (zub_geometry::Size { 0, 0 }));

    // Overflowing content is laid out again, narrower by the scroll bar.
    FakeOps tall;
    tall.content_height = 900;
    tall.inset = 15;
    layout.place(tall, child, { 0, 0, 500, 600 });
    ASSERT_EQ(tall.measured.size(), 2u);
    EXPECT_EQ(tall.measured[1].width, 485.0);
    EXPECT_EQ(tall.placed, (zub_geometry::Rect { 0, 0, 485, 900 }));
    EXPECT_EQ(tall.content, (zub_geometry::Size { 485, 900 }));

    // Short content fills at least the viewport, measured once.
    FakeOps shorter;
    shorter.content_height = 200;
    shorter.inset = 15;
    layout.place(shorter, child, { 0, 0, 500, 600 });
    EXPECT_EQ(shorter.measured.size(), 1u);
    EXPECT_EQ(shorter.placed, (zub_geometry::Rect { 0, 0, 500, 600 }));
}

} // namespace

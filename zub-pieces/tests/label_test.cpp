// Labels, styled text and links: what the node is created with, the run
// checks, what computed texts and colours send, and where activated links go.

#include <zub_pieces/testing/pieces_fixture.hpp>

#include <string>
#include <vector>

#include <zub_core/nav/controller.hpp>
#include <zub_localization/state.hpp>
#include <zub_localization_ui/localized_text.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/leaves/link.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_spec/markup.hpp>

using namespace pieces_support;
using namespace zub_pieces::leaves;
namespace props = zub_spec::props;
using zub_geometry::Color;
using zub_spec::TextRun;

namespace {

TextRun run(std::size_t start, std::size_t end)
{
    TextRun r;
    r.start = start;
    r.end = end;
    return r;
}

class Labels : public PiecesTest {
protected:
    void SetUp() override
    {
        PiecesTest::SetUp();
        zub_core::nav::NavController fallback;
        fallback.open = [this](std::string_view segment) {
            routes.emplace_back(segment);
            return true;
        };
        zub_core::nav::register_nav_fallback(std::move(fallback));
    }
    std::vector<std::string> routes;
};

} // namespace

TEST_F(Labels, ANewLabelShowsItsTextPlainlyAndBindsNothing)
{
    RNode node = build(label("hello"));
    settle();
    EXPECT_EQ(kind(node), "zub.label");
    const auto& p = props_of<props::LabelProps>(node);
    EXPECT_EQ(p.text, "hello");
    EXPECT_TRUE(p.runs.empty());
    EXPECT_FALSE(p.color.has_value());
    EXPECT_EQ(p.font, zub_spec::TextFont {}) << "Body, scale 1, no traits";
    EXPECT_EQ(p.max_lines, std::optional<std::uint32_t>(0)) << "wraps, with no line limit";
    EXPECT_EQ(p.alignment, TextAlignment::Natural);
    EXPECT_FALSE(p.secondary);
    EXPECT_EQ(handler_count(node), 0u);
    EXPECT_TRUE(view(node).patches.empty());
}

TEST_F(Labels, LineSettings)
{
    struct Case {
        bool wraps;
        std::uint32_t lines;
        std::optional<std::uint32_t> max_lines;
    };
    for (Case c : { Case { true, 0, 0 }, Case { true, 3, 3 }, Case { false, 0, std::nullopt }, Case { false, 3, std::nullopt } }) {
        RNode node = build(label("x").wraps(c.wraps).lines(c.lines));
        EXPECT_EQ(props_of<props::LabelProps>(node).max_lines, c.max_lines) << c.wraps << " " << c.lines;
    }
}

TEST_F(Labels, InvalidRunsAreDroppedWithOneWarning)
{
    struct Case {
        std::string text;
        std::vector<TextRun> runs;
        std::string message; // empty: the runs are valid
    };
    std::vector<Case> cases = {
        { "abcdef", { run(0, 3), run(2, 5) },
          "run 1 starts at 2 but the previous run ends at 3 \u2014 runs must be ascending and non-overlapping" },
        { "h\u00e9llo", { run(0, 2) }, "run 0 range 0..2 splits a multi-byte character" },
        { "hello", { run(0, 7) }, "run 0 ends at 7 but the text is 5 bytes" },
        { "abcdef", { run(4, 2) }, "run 0 has an inverted range 4..2" },
        { "abcdef", {}, "" },
        { "h\u00e9llo", { run(0, 3), run(3, 6) }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.message);
        LogCapture log;
        RNode node = build(label(c.text).runs(c.runs));
        const auto& p = props_of<props::LabelProps>(node);
        EXPECT_EQ(p.text, c.text) << "the text is kept either way";
        if (c.message.empty()) {
            EXPECT_EQ(p.runs, c.runs);
            EXPECT_TRUE(log.lines().empty());
        } else {
            EXPECT_TRUE(p.runs.empty());
            EXPECT_EQ(log.lines(), std::vector<std::string> { "zub_pieces::leaves: label runs ignored \u2014 " + c.message
                                                              + "; the text renders unstyled" });
        }
    }
}

TEST_F(Labels, ComputedTextsPatchOnlyWhenTheTextChanges)
{
    auto [name, other] = scope.enter([] {
        return std::pair(zub_reactive::Signal<std::string>::create("*one*"), zub_reactive::Signal<int>::create(0));
    });
    int calls = 0;
    RNode plain = build(label([name, other, &calls] {
        ++calls;
        other.get();
        return name.get();
    }));
    RNode marked = build(label(name).markdown());
    settle();
    EXPECT_EQ(calls, 3) << "read for the properties, for the seed, and tracked once";
    EXPECT_EQ(props_of<props::LabelProps>(plain).text, "*one*");
    EXPECT_EQ(props_of<props::LabelProps>(marked).text, "one");
    EXPECT_EQ(props_of<props::LabelProps>(marked).runs.size(), 1u);
    EXPECT_TRUE(view(plain).patches.empty());
    EXPECT_TRUE(view(marked).patches.empty());

    other.set(1);
    settle();
    EXPECT_TRUE(view(plain).patches.empty()) << "the same text again sends nothing";

    name.set("**two** now");
    settle();
    auto texts = patches<props::LabelPatch>(plain);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], props::LabelPatch { props::LabelPatch::Text { "**two** now" } });
    auto styled = patches<props::LabelPatch>(marked);
    ASSERT_EQ(styled.size(), 1u);
    auto* runs = std::get_if<props::LabelPatch::Runs>(&styled[0].value);
    ASSERT_NE(runs, nullptr) << "a Markdown label is parsed again";
    EXPECT_EQ(runs->text, "two now");
    ASSERT_EQ(runs->runs.size(), 1u);
    EXPECT_EQ(std::pair(runs->runs[0].start, runs->runs[0].end), std::pair(std::size_t { 0 }, std::size_t { 3 }));
    EXPECT_TRUE(kit->calls_named("update").size() >= 2u);
}

TEST_F(Labels, ALocalizedTextFollowsTheLocale)
{
    static constexpr zub_localization::CatalogEntry catalogs[] = {
        { "en", "greeting = Hello\n" },
        { "fr", "greeting = Bonjour\n" },
    };
    zub_localization::install("en", catalogs);
    zub_localization::set_locale("en");
    RNode node = build(label(zub_localization_ui::tr("greeting")));
    settle();
    EXPECT_EQ(props_of<props::LabelProps>(node).text, "Hello");
    zub_localization::set_locale("fr");
    settle();
    zub_localization::set_locale("fr");
    settle();
    EXPECT_EQ(patches<props::LabelPatch>(node), std::vector { props::LabelPatch { props::LabelPatch::Text { "Bonjour" } } })
        << "one patch for the change, none for the same locale again";
    zub_localization::set_locale("en");
    settle();
}

TEST_F(Labels, AComputedColourIsSentAtBuildAndOnEachChange)
{
    auto tone = scope.enter([] { return zub_reactive::Signal<Color>::create(Color::rgb(1, 0, 0)); });
    RNode node = build(label("x").color(tone));
    RNode fixed = build(label("y").color(Color::rgb(0, 1, 0)));
    settle();
    EXPECT_EQ(props_of<props::LabelProps>(node).color, Color::rgb(1, 0, 0));
    EXPECT_EQ(patches<props::LabelPatch>(node),
              std::vector { props::LabelPatch { props::LabelPatch::TextColor { Color::rgb(1, 0, 0) } } });
    tone.set(Color::rgb(0, 0, 1));
    settle();
    EXPECT_EQ(patches<props::LabelPatch>(node).size(), 2u);
    EXPECT_TRUE(view(fixed).patches.empty());
}

TEST_F(Labels, ActivatedLinksNavigateOpenOrReachTheCallback)
{
    TextRun linked = run(0, 4);
    linked.link = "#settings";
    RNode own = build(label("here").runs({ linked }));
    RNode styled = build(label("see [docs](https://example.org/docs)").markdown());
    std::vector<std::string> taken;
    RNode custom = build(label("plain").on_link([&](std::string_view t) { taken.emplace_back(t); }));
    RNode none = build(label("plain"));
    EXPECT_EQ(handler_count(own), 1u);
    EXPECT_EQ(handler_count(styled), 1u);
    EXPECT_EQ(handler_count(custom), 1u);
    EXPECT_EQ(handler_count(none), 0u);

    emit(own, zub_spec::events::LinkClicked { "#settings" });
    EXPECT_EQ(routes, std::vector<std::string> { "settings" });
    EXPECT_TRUE(kit->opened_urls().empty()) << "a route opens no address";

    emit(styled, zub_spec::events::LinkClicked { "https://example.org/docs" });
    EXPECT_EQ(kit->opened_urls(), std::vector<std::string> { "https://example.org/docs" });

    emit(custom, zub_spec::events::LinkClicked { "#about" });
    emit(custom, zub_spec::events::Tap { 1, 1 });
    EXPECT_EQ(taken, std::vector<std::string> { "#about" });
    EXPECT_EQ(routes.size(), 1u) << "the callback replaces navigating";
    EXPECT_EQ(kit->opened_urls().size(), 1u);
}

TEST_F(Labels, TextBuilderAppendsOneRunPerStyledStep)
{
    TextBuilder built = TextBuilder().text("a").text(" ").strong("b").link("c", "x");
    EXPECT_EQ(built.built_text(), "a bc");
    ASSERT_EQ(built.built_runs().size(), 2u);
    TextRun bold = run(2, 3);
    bold.font.weight = zub_spec::FontWeight::Bold;
    TextRun linked = run(3, 4);
    linked.link = "x";
    EXPECT_EQ(built.built_runs()[0], bold);
    EXPECT_EQ(built.built_runs()[1], linked);

    Color yellow = Color::rgb(1, 1, 0);
    TextBuilder more = TextBuilder(zub_spec::TextFontKind { zub_spec::TextFontKind::Style::Caption1 })
                           .emphasis("i")
                           .code("c")
                           .underline("u")
                           .strikethrough("s")
                           .colored("r", Color::rgb(1, 0, 0))
                           .sized("z", 1.5)
                           .highlight("\u00e9", yellow);
    const auto& runs = more.built_runs();
    ASSERT_EQ(runs.size(), 7u);
    for (const TextRun& r : runs)
        EXPECT_EQ(r.font.kind, zub_spec::TextFontKind { zub_spec::TextFontKind::Style::Caption1 }) << "the base font";
    EXPECT_TRUE(runs[0].font.italic);
    EXPECT_TRUE(runs[1].font.monospaced);
    EXPECT_EQ(runs[2].underline, zub_spec::Underline::Single);
    EXPECT_TRUE(runs[3].strikethrough);
    EXPECT_EQ(runs[4].color, Color::rgb(1, 0, 0));
    EXPECT_EQ(runs[5].font.scale, 1.5);
    EXPECT_EQ(runs[6].background, yellow);
    EXPECT_EQ(runs[6].color, Color::black()) << "dark text on a light highlight";
    EXPECT_EQ(std::pair(runs[6].start, runs[6].end), std::pair(std::size_t { 6 }, std::size_t { 8 })) << "byte offsets";

    RNode node = build(label("ignored").runs_from(std::move(more)));
    EXPECT_EQ(props_of<props::LabelProps>(node).text, "icusrz\u00e9");
    EXPECT_EQ(props_of<props::LabelProps>(node).runs.size(), 7u);
}

TEST_F(Labels, PresetsSetOnlyWhatTheyCarry)
{
    LabelPreset heading;
    heading.font = zub_spec::TextFontKind { zub_spec::TextFontKind::Style::Headline };
    heading.scale = 1.2;
    heading.single_line = true;
    heading.weight = zub_spec::FontWeight::Semibold;
    RNode node = build(label("x").italic().secondary(false).preset(heading));
    const auto& p = props_of<props::LabelProps>(node);
    EXPECT_EQ(p.font.kind, heading.font);
    EXPECT_EQ(p.font.scale, 1.2);
    EXPECT_TRUE(p.font.italic) << "a flag the preset does not set stays";
    EXPECT_EQ(p.font.weight, zub_spec::FontWeight::Semibold);
    EXPECT_FALSE(p.max_lines.has_value()) << "single line";
    EXPECT_FALSE(p.color.has_value());
}

// ---- Links

TEST_F(Labels, ANativeLinkIsALabelWithOneLinkedRun)
{
    RNode node = build(zub_pieces::leaves::link("Read more", "#about").color(Color::rgb(0, 0, 1)));
    const auto& p = props_of<props::LabelProps>(node);
    EXPECT_EQ(p.text, "Read more");
    ASSERT_EQ(p.runs.size(), 1u);
    EXPECT_EQ(std::pair(p.runs[0].start, p.runs[0].end), std::pair(std::size_t { 0 }, std::size_t { 9 }));
    EXPECT_EQ(p.runs[0].link, "#about");
    EXPECT_EQ(p.runs[0].color, Color::rgb(0, 0, 1));
    EXPECT_EQ(handler_count(node), 2u) << "link activation and tap";

    emit(node, zub_spec::events::Tap { 2, 2 });
    EXPECT_EQ(routes, std::vector<std::string> { "about" });
    emit(node, zub_spec::events::LinkClicked { "#about" });
    EXPECT_EQ(routes.size(), 2u);
    EXPECT_TRUE(kit->opened_urls().empty());

    RNode empty = build(zub_pieces::leaves::link("", "https://example.org"));
    const auto& e = props_of<props::LabelProps>(empty);
    ASSERT_EQ(e.runs.size(), 1u);
    EXPECT_EQ(std::pair(e.runs[0].start, e.runs[0].end), std::pair(std::size_t { 0 }, std::size_t { 0 }));
    emit(empty, zub_spec::events::Tap { 0, 0 });
    EXPECT_EQ(kit->opened_urls(), std::vector<std::string> { "https://example.org" }) << "passed whole";
}

TEST_F(Labels, AComputedLinkTextResendsTheWholeRun)
{
    auto text = scope.enter([] { return zub_reactive::Signal<std::string>::create("ab"); });
    RNode node = build(zub_pieces::leaves::link(text, "https://example.org"));
    settle();
    EXPECT_TRUE(view(node).patches.empty());
    text.set("d\u00e9f");
    settle();
    auto sent = patches<props::LabelPatch>(node);
    ASSERT_EQ(sent.size(), 1u);
    auto* runs = std::get_if<props::LabelPatch::Runs>(&sent[0].value);
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(runs->text, "d\u00e9f");
    ASSERT_EQ(runs->runs.size(), 1u);
    EXPECT_EQ(runs->runs[0].end, 4u) << "the run covers the new text's bytes";
    EXPECT_EQ(runs->runs[0].link, "https://example.org");
}

TEST_F(Labels, LinkTargetsReachMarkupEscaped)
{
    RNode node = build(zub_pieces::leaves::link("x", "https://e.org/?a=1&b=\"<i>\""));
    const auto& p = props_of<props::LabelProps>(node);
    std::string markup = zub_spec::runs_to_markup(p.text, p.runs, zub_spec::MarkupDialect::Span, 13);
    EXPECT_NE(markup.find("href=\"https://e.org/?a=1&amp;b=&quot;&lt;i&gt;&quot;\""), std::string::npos) << markup;
}

TEST_F(Labels, AComposedLinkIsATappableButtonInTheLinkColour)
{
    kit->set_capability(zub_spec::Cap::TextLinks, zub_spec::Support::Unsupported);
    RNode node = build(zub_pieces::leaves::link("Help", "https://example.org/help"));
    RNode tinted = build(zub_pieces::leaves::link("Own", "#x").color(Color::rgb(1, 0, 0)));
    const auto& p = props_of<props::LabelProps>(node);
    EXPECT_TRUE(p.runs.empty());
    EXPECT_EQ(p.color, LINK_COLOR);
    EXPECT_EQ(props_of<props::LabelProps>(tinted).color, Color::rgb(1, 0, 0));
    EXPECT_EQ(view(node).a11y.role, zub_spec::Role::of(zub_spec::Role::Kind::Button));
    EXPECT_EQ(view(node).gestures, std::vector { zub_spec::GestureKind::Tap });
    emit(node, zub_spec::events::Tap { 1, 1 });
    EXPECT_EQ(kit->opened_urls(), std::vector<std::string> { "https://example.org/help" });
}

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/testing/temp_dir.hpp>
#include <zub_core/fonts/fonts.hpp>
#include <zub_core/layout/pass_through.hpp>
#include <zub_spec/props.hpp>

#include "services_support.hpp"

namespace fonts = zub_core::fonts;
using namespace services_support;
using zub_base::testing::ScopedEnv;
using zub_base::testing::TempDir;
using zub_spec::CanvasFont;
using zub_spec::FontFace;
using zub_spec::FontFamilyInfo;
using zub_spec::FontWeight;
using zub_spec::TextMetrics;

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

// A TrueType file holding only a name table with one Windows family name (ASCII).
std::vector<std::uint8_t> font_named(const std::string& family)
{
    std::vector<std::uint8_t> name;
    put16(name, 0);
    put16(name, 1);
    put16(name, 6 + 12);
    for (std::uint32_t v : { 3u, 1u, 0x0409u, 1u, static_cast<std::uint32_t>(family.size() * 2), 0u })
        put16(name, v);
    for (char c : family)
        put16(name, static_cast<unsigned char>(c));

    std::vector<std::uint8_t> out;
    put32(out, 0x00010000);
    for (std::uint32_t v : { 1u, 0u, 0u, 0u })
        put16(out, v);
    for (char c : std::string("name"))
        out.push_back(static_cast<std::uint8_t>(c));
    put32(out, 0);
    put32(out, 12 + 16);
    put32(out, static_cast<std::uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    return out;
}

FontFamilyInfo family(std::string name, FontWeight weight = FontWeight::Regular)
{
    return { std::move(name), { FontFace { "Face", false, weight } } };
}

std::vector<std::string> names(const fonts::FontFamilies& list)
{
    std::vector<std::string> out;
    for (const auto& f : *list)
        out.push_back(f.name);
    return out;
}

TextMetrics measured(double width) { return { { 0, 0, width, 10 }, { width, 10 }, 8, 6 }; }

} // namespace

TEST(FontFamilies, SortedOnceWithTheApplicationsFontsAddedAndDuplicatesDropped)
{
    TempDir dir("zub-fonts");
    dir.write("a-upper.ttf", font_named("ALPHA"));
    dir.write("b-gamma.ttf", font_named("Gamma"));
    dir.write("c-broken.ttf", { 1, 2, 3 });
    ScopedEnv root("ZUB_FONT_ROOT", dir.path().c_str());
    on_fresh_thread([] {
        EXPECT_TRUE(fonts::font_families()->empty()) << "no tree";
        MockTree tree;
        tree.kit->set_font_families({ family("beta"), family("Alpha", FontWeight::Bold), family("alpha"),
                                      family("\u03A9mega"), family("\u03C9a") });
        fonts::FontFamilies list = fonts::font_families();
        EXPECT_EQ(names(list), (std::vector<std::string> { "Alpha", "beta", "Gamma", "\u03C9a", "\u03A9mega" }))
            << "full lower-casing orders the Greek names; the first of a case-insensitive pair stays";
        EXPECT_EQ(list->at(0).faces.at(0).weight, FontWeight::Bold) << "ALPHA is not added next to Alpha";
        EXPECT_EQ(list->at(2).faces, (std::vector<FontFace> { FontFace { "Regular", false, FontWeight::Regular } }));
        EXPECT_EQ(fonts::font_families(), list) << "computed once per thread";
        EXPECT_EQ(tree.kit->count("font_families"), 1u);
    });
}

TEST(TextMetrics, MeasurementsAreCachedByExactSizeAndFont)
{
    on_fresh_thread([] {
        MockTree tree;
        int asked = 0;
        tree.kit->set_text_metrics([&](std::string_view text, const zub_spec::TextFont&) {
            ++asked;
            return measured(static_cast<double>(text.size()));
        });
        struct Case {
            const char* why;
            double size;
            CanvasFont font;
            bool new_entry;
        };
        const Case cases[] = {
            { "first measurement", 12, {}, true },
            { "the same again", 12, {}, false },
            { "a size one bit away", 12.0000001, {}, true },
            { "an empty family is no family", 12, CanvasFont { std::string(), false, std::nullopt }, false },
            { "a family", 12, CanvasFont { std::string("Inter"), false, std::nullopt }, true },
            { "italic", 12, CanvasFont { std::string("Inter"), true, std::nullopt }, true },
            { "a weight", 12, CanvasFont { std::string("Inter"), true, FontWeight::Bold }, true },
        };
        std::uint64_t misses = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.why);
            int before = asked;
            EXPECT_EQ(fonts::measure_text("abc", c.size, c.font), measured(3));
            misses += c.new_entry ? 1 : 0;
            EXPECT_EQ(asked - before, c.new_entry ? 1 : 0);
            EXPECT_EQ(fonts::text_metrics_cache_stats().misses, misses);
            EXPECT_EQ(fonts::text_metrics_cache_stats().entries, misses);
        }
        EXPECT_EQ(fonts::text_metrics_cache_stats().hits, 2u);

        fonts::TextMetricsCache cache;
        cache.build_key("xy", 12, CanvasFont { std::string("Inter"), true, FontWeight::Bold });
        EXPECT_EQ(cache.key(), "4028000000000000:700:1:5:Interxy");
        cache.build_key("Interxy", 12, CanvasFont {});
        EXPECT_EQ(cache.key(), "4028000000000000:0:0:0:Interxy") << "the length keeps family and text apart";

        fonts::clear_text_metrics_cache();
        EXPECT_EQ(fonts::text_metrics_cache_stats(), (fonts::TextMetricsCacheStats { 2, misses, 0 }));
    });
}

TEST(TextMetrics, EstimatesWhileTheTreeIsBusyOrAbsent)
{
    on_fresh_thread([] {
        TextMetrics estimate = TextMetrics::approximate("abcd", 10);
        EXPECT_EQ(fonts::measure_text("abcd", 10, {}), estimate) << "no tree";
        MockTree tree;
        zub_core::tree::with_tree([&](zub_core::tree::TreeOps&) {
            EXPECT_EQ(fonts::measure_text("abcd", 10, {}), estimate) << "the tree is borrowed";
        });
        EXPECT_EQ(fonts::text_metrics_cache_stats(), (fonts::TextMetricsCacheStats { 0, 0, 0 }))
            << "estimates are not cached";
        EXPECT_NE(fonts::measure_text("abcd", 10, {}), estimate) << "measured once the tree is free";
    });
}

TEST(TextMetrics, TheHotGenerationTurnsColdAfter512Entries)
{
    fonts::TextMetricsCache cache;
    for (int i = 0; i < 512; ++i) {
        cache.build_key(std::to_string(i), 12, {});
        cache.insert(measured(i));
    }
    EXPECT_EQ(cache.stats().entries, 512u);
    cache.build_key("the 513th", 12, {});
    cache.insert(measured(513));
    EXPECT_EQ(cache.stats().entries, 513u) << "512 cold, 1 hot";
    cache.build_key("7", 12, {});
    EXPECT_EQ(cache.lookup(), measured(7)) << "found in the cold generation";
    EXPECT_EQ(cache.stats().entries, 514u) << "copied back into the hot one";
    EXPECT_EQ(cache.stats().hits, 1u);
    for (int i = 0; i < 511; ++i) {
        cache.build_key("more " + std::to_string(i), 12, {});
        cache.insert(measured(i));
    }
    cache.build_key("the last straw", 12, {});
    cache.insert(measured(1));
    cache.build_key("100", 12, {});
    EXPECT_FALSE(cache.lookup()) << "the old cold generation is gone";
    cache.build_key("7", 12, {});
    EXPECT_TRUE(cache.lookup()) << "the promoted entry moved on with its generation";
}

TEST(SyntheticText, FieldsGetTheTextOtherNodesAControlValueThenEveryNodeATextChange)
{
    on_fresh_thread([] {
        MockTree tree;
        using zub_core::tree::RNode;
        using zub_core::tree::TreeOps;
        struct Made {
            RNode node;
            std::shared_ptr<std::vector<zub_spec::Event>> seen = std::make_shared<std::vector<zub_spec::Event>>();
        };
        auto make = [&](std::string_view kind, std::any props) {
            Made made;
            zub_core::tree::with_tree([&](TreeOps& t) {
                made.node = t.create_node(kind, props, std::make_shared<zub_core::layout::LeafLayout>(),
                                          zub_core::layout::Flex {}, true, false, {});
                t.attach(t.root_node(), made.node);
                t.on_event(made.node, zub_core::tree::EventHandler(
                                          [seen = made.seen](const zub_spec::Event& e) { seen->push_back(e); }));
            });
            return made;
        };
        Made field = make("zub.text_field", zub_spec::props::TextFieldProps {});
        Made label = make("zub.label", zub_spec::props::LabelProps { .text = "x" });

        fonts::synthesize_text(field.node, "typed");
        auto handle = zub_core::tree::with_tree([&](TreeOps& t) { return t.node_handle_any(field.node); });
        auto patches = zub_spec::testing::MockToolkit::view(*handle).patches_as<zub_spec::props::TextFieldPatch>();
        ASSERT_EQ(patches.size(), 1u);
        EXPECT_EQ(patches[0], (zub_spec::props::TextFieldPatch { zub_spec::props::TextFieldPatch::Text { "typed", false } }));
        EXPECT_EQ(*field.seen, (std::vector<zub_spec::Event> { zub_spec::events::TextChanged { "typed" } }));

        fonts::synthesize_text(label.node, "typed");
        EXPECT_EQ(*label.seen, (std::vector<zub_spec::Event> {
                                   zub_spec::events::Custom { "typed", "zub:synthesized-text", 0 },
                                   zub_spec::events::TextChanged { "typed" } }));
    });
}

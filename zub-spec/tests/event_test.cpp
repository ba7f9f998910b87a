#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include <zub_spec/event.hpp>

using namespace zub_spec;
namespace ev = zub_spec::events;

TEST(Event, FixedOrderOfVariants)
{
    struct Case {
        Event event;
        std::size_t index;
        const char* name;
    } cases[] = {
        { ev::Pressed {}, 0, "Pressed" },
        { ev::RowsSelected {}, 10, "RowsSelected" },
        { ev::KeyInput {}, 25, "KeyInput" },
        { ev::Presented {}, 29, "Presented" },
        { ev::Custom {}, 34, "Custom" },
        { ev::LifecyclePhase {}, 41, "LifecyclePhase" },
        { ev::CoverDismissed {}, 50, "CoverDismissed" },
        { ev::TreeSelected {}, 54, "TreeSelected" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.event.index(), c.index) << c.name;
        EXPECT_EQ(c.event.name(), c.name);
    }
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < Event::VARIANT_COUNT; ++i)
        names.insert(Event::variant_name(i));
    EXPECT_EQ(names.size(), 55u) << "every variant has its own name";
}

TEST(Event, StructuralEquality)
{
    double nan = std::nan("");
    Event hover = ev::Hover { 1.0, 2.0, Phase::Began };
    Event copy = hover;
    EXPECT_EQ(hover, copy);
    EXPECT_NE(hover, (Event { ev::Hover { 1.0, 2.0, Phase::Changed } }));

    Event tap_nan = ev::Tap { nan, 0.0 };
    EXPECT_FALSE(tap_nan == tap_nan) << "a NaN payload never equals itself";

    EXPECT_EQ((Event { ev::RowsSelected {} }), (Event { ev::RowsSelected {} }));
    EXPECT_NE((Event { ev::RowsSelected { { 1, 2 } } }), (Event { ev::RowsSelected { { 1 } } }));

    // Same payload in different variants.
    EXPECT_NE((Event { ev::ValueChanged { 1 } }), (Event { ev::ValueCommitted { 1 } }));
    EXPECT_NE((Event { ev::Focus { true } }), (Event { ev::Focus { false } }));

    // Key events: absent and empty text differ.
    Event absent = ev::KeyInput { KeyEvent { "a", std::nullopt, 0 } };
    Event empty = ev::KeyInput { KeyEvent { "a", std::string(), 0 } };
    EXPECT_NE(absent, empty);

    // Optionals: absent equals only absent.
    EXPECT_NE((Event { ev::TreeMoved { std::nullopt, 0, 5 } }), (Event { ev::TreeMoved { 0, 0, 5 } }));
    EXPECT_EQ((Event { ev::TreeMoved { std::nullopt, std::nullopt, 5 } }),
              (Event { ev::TreeMoved { std::nullopt, std::nullopt, 5 } }));

    // Custom names compare by text, not by where the text lives.
    std::string name = "stepper:value";
    EXPECT_EQ((Event { ev::Custom { "3", ev::STEPPER_VALUE, 0 } }), (Event { ev::Custom { "3", name, 0 } }));

    // Results compare with their own equality.
    Event decoded = ev::ImageDecoded { 7, BitmapInfo { { 2, 2 }, 1, ImageFormat::Png, false } };
    EXPECT_NE(decoded, (Event { ev::ImageDecoded { 7, ImageError::Undecodable } }));
    EXPECT_EQ((Event { ev::BitmapRendered { 1, ExportError { ExportError::TooLarge { 1, 2 } } } }),
              (Event { ev::BitmapRendered { 1, ExportError { ExportError::TooLarge { 1, 2 } } } }));
    EXPECT_NE((Event { ev::Presented { PresentResult::cancelled(), 1 } }),
              (Event { ev::Presented { PresentResult::cancelled(), 2 } }));
    EXPECT_NE((Event { ev::ToolbarChanged { { ToolbarValue::Text { "a" } }, 3 } }),
              (Event { ev::ToolbarChanged { { ToolbarValue::Submit { "a" } }, 3 } }));
}

TEST(Event, CopiesAreDeep)
{
    Event original = ev::TreeSelected { { 1, 2, 3 } };
    Event copy = original;
    auto* copied = copy.get_if<ev::TreeSelected>();
    ASSERT_NE(copied, nullptr);
    copied->tokens.push_back(4);
    EXPECT_EQ(std::get<ev::TreeSelected>(original.value()).tokens.size(), 3u);
    EXPECT_NE(original, copy);
    EXPECT_TRUE(original.is<ev::TreeSelected>());
    EXPECT_EQ(original.get_if<ev::Tap>(), nullptr);
}

TEST(Event, SinkSharesOneTarget)
{
    std::vector<std::pair<NodeId, Event>> seen;
    EventSink sink = [&](NodeId node, Event event) { seen.emplace_back(node, std::move(event)); };
    EventSink copy = sink;
    copy(NodeId::from_parts(1, 2), ev::Pressed {});
    sink(NodeId::none(), ev::MenuCommand { 9 });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].second, (Event { ev::MenuCommand { 9 } }));
    EXPECT_TRUE(seen[1].first.is_none());
}

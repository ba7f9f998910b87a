#include <zub_spec/draw_op.hpp>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace zub_spec;

namespace {

using Recs = std::vector<double>;

DrawOp fill(Shape s, Paint p) { return { draw::Fill { std::move(s), std::move(p) } }; }

TEST(Wire, EmptyList) {
    const auto w = encode_ops_with_geometry({});
    EXPECT_TRUE(w.records.empty());
    EXPECT_TRUE(w.strings.empty());
    EXPECT_TRUE(w.numbers.empty());
}

TEST(Wire, SolidRectangle) {
    const auto w = encode_ops({ fill(Shape { shape::Rect { { 1, 2, 3, 4 } } }, Color::rgb(1, 0, 0)) });
    EXPECT_EQ(w.records, (Recs { 0, 1, 2, 3, 4, 0, 0, 0, 4294901760.0 }));
    EXPECT_TRUE(w.strings.empty());
}

TEST(Wire, ColourWordTruncatesAndClamps) {
    EXPECT_EQ(color_word({ 0.999, 2, -1, std::nan("") }), 254.0 * 65536 + 255 * 256);
    EXPECT_EQ(color_word(Color::white()), 4294967295.0);
}

TEST(Wire, StrokeWithGradientAndDashes) {
    const Shape r { shape::Rect { { 0, 0, 10, 10 } } };
    const auto grad = LinearGradient::horizontal(Color::rgb(1, 0, 0), Color::rgb(0, 0, 1));
    auto w = encode_ops({ DrawOp { draw::Stroke { r, StrokeStyle {}, grad } } });
    ASSERT_EQ(w.records.size(), 18u);
    EXPECT_EQ(Recs(w.records.begin(), w.records.begin() + 9), (Recs { 14, 0, 0.5, 1, 0.5, 2, 0, 0, 0 }));
    EXPECT_EQ(Recs(w.records.begin() + 9, w.records.end()), (Recs { 1, 0, 0, 10, 10, 0, 0, 1, 4294967295.0 }));
    EXPECT_EQ(w.strings, (std::vector<std::string> { "0,ffff0000 1,ff0000ff" }));

    w = encode_ops({ DrawOp { draw::Stroke { r, StrokeStyle::dashed({ 4, 2 }, 2), Color::black() } } });
    ASSERT_EQ(w.records.size(), 18u);
    EXPECT_EQ(Recs(w.records.begin(), w.records.begin() + 9), (Recs { 18, 0, 0, 10, 0, 2, 0, 0, 0 }));
    EXPECT_EQ(w.records[9], 1);
    EXPECT_EQ(w.records[16], 2); // the stroke's width
    EXPECT_EQ(w.strings, (std::vector<std::string> { "4 2" }));

    const auto radial = RadialGradient::centered(Color::white(), Color::black());
    w = encode_ops({ fill(Shape { shape::Ellipse { { 0, 0, 4, 4 } } }, radial) });
    EXPECT_EQ(Recs(w.records.begin(), w.records.begin() + 9), (Recs { 14, 0.5, 0.5, 0.5, 0, 2, 1, 0, 0 }));
    EXPECT_EQ(w.records[9], 3);
}

TEST(Wire, TextAndFont) {
    draw::Text t { "héllo", {}, 5, 6, 12, Color::black(), { TextAnchor::Horizontal::Center, TextAnchor::Vertical::Baseline } };
    auto w = encode_ops({ DrawOp { t } });
    EXPECT_EQ(w.records, (Recs { 7, 5, 6, 0, 0, 12, 6, 0, 4278190080.0 }));
    EXPECT_EQ(w.strings, (std::vector<std::string> { "héllo" }));

    t.font.italic = true;
    w = encode_ops({ DrawOp { t } });
    ASSERT_EQ(w.records.size(), 18u);
    EXPECT_EQ(Recs(w.records.begin(), w.records.begin() + 9), (Recs { 19, 0, 1, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(w.strings, (std::vector<std::string> { "", "héllo" }));

    t.font = CanvasFont { "A\x1e" "B\x1f" "C", false, FontWeight::Bold };
    w = encode_ops({ DrawOp { t } });
    EXPECT_EQ(w.records[1], 700);
    EXPECT_EQ(w.records[2], 0);
    EXPECT_EQ(w.strings[0], "A B C");
}

TEST(Wire, BatchOfFiveOffsets) {
    draw::ShapeBatchData data { Shape { shape::Rect { { 0, 0, 1, 1 } } }, { { 1, 2 }, { 3, 4 }, { 5, 6 }, { 7, 8 }, { 9, 10 } },
        std::nullopt, Color::black() };
    const auto w = encode_ops({ DrawOp { draw::ShapeBatch { data } } });
    ASSERT_EQ(w.records.size(), 36u);
    EXPECT_EQ(Recs(w.records.begin(), w.records.begin() + 9), (Recs { 20, 5, 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(Recs(w.records.begin() + 9, w.records.begin() + 18), (Recs { 21, 1, 2, 3, 4, 5, 6, 7, 8 }));
    EXPECT_EQ(Recs(w.records.begin() + 18, w.records.begin() + 27), (Recs { 21, 9, 10, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(w.records[27], 0); // filled: the fill opcode

    data.offsets.clear();
    EXPECT_TRUE(encode_ops({ DrawOp { draw::ShapeBatch { data } } }).records.empty());

    data.offsets = { { 1, 1 } };
    data.stroke = StrokeStyle::dashed({ 1 }, 3);
    const auto s = encode_ops({ DrawOp { draw::ShapeBatch { data } } });
    ASSERT_EQ(s.records.size(), 36u);
    EXPECT_EQ(s.records[18], 18);
    EXPECT_EQ(s.records[27], 1);
    EXPECT_EQ(s.records[34], 3);
    // Copies are deep and compare by value.
    const draw::ShapeBatch a { data };
    draw::ShapeBatch b = a;
    EXPECT_EQ(a, b);
    b.data->offsets.push_back({ 2, 2 });
    EXPECT_NE(a, b);
}

TEST(Wire, ClipKindsImagesAndTransforms) {
    const auto w = encode_ops({
        DrawOp { draw::Clip { Shape { shape::Line { { 10, 5 }, { 2, 9 } } } } },
        DrawOp { draw::Clip { Shape { shape::RoundedRect { 3, { 0, 0, 9, 9 } } } } },
        DrawOp { draw::Clip { Shape { shape::Ellipse { { 1, 1, 2, 2 } } } } },
        DrawOp { draw::Image { Rect { 1, 2, 3, 4 }, 42, { 5, 6, 7, 8 }, 0.5 } },
        DrawOp { draw::Save {} },
        DrawOp { draw::Concat { { 1, 2, 3, 4, 5, 6 } } },
        DrawOp { draw::Restore {} },
    });
    EXPECT_EQ(w.records, (Recs {
                             17, 2, 5, 8, 4, 0, 0, 0, 0, //
                             17, 0, 0, 9, 9, 3, 1, 0, 0, //
                             17, 1, 1, 2, 2, 0, 2, 0, 0, //
                             23, 1, 2, 3, 4, 0, 0, 0, 0, //
                             22, 5, 6, 7, 8, 42, 0.5, 0, 0, //
                             8, 0, 0, 0, 0, 0, 0, 0, 0, //
                             10, 1, 2, 3, 4, 5, 6, 0, 0, //
                             9, 0, 0, 0, 0, 0, 0, 0, 0, //
                         }));
}

TEST(Wire, PathInBothModes) {
    const Shape p { shape::Path { Path { { seg::MoveTo { { 0, 0 } }, seg::LineTo { { 10, 0 } }, seg::Close {} } } } };
    const double key = geometry_key(p);
    const auto g = encode_ops_with_geometry({ fill(p, Color::black()) });
    EXPECT_EQ(g.numbers, (Recs { 0, 0, 0, 1, 10, 0, 4 }));
    EXPECT_EQ(g.records, (Recs { 15, key, 0, 7, 0, 0, 0, 0, 4278190080.0 }));
    EXPECT_EQ(g.strings, (std::vector<std::string> { "" }));
    const auto t = encode_ops({ fill(p, Color::black()) });
    EXPECT_EQ(t.records, (Recs { 15, key, 0, 0, 0, 0, 0, 0, 4278190080.0 }));
    EXPECT_EQ(t.strings, (std::vector<std::string> { "M 0 0 L 10 0 Z" }));

    // A second geometry op refers past the first one's numbers.
    const Shape poly { shape::Polygon { { { 0, 0 }, { 10, 0 }, { 10, 5 } } } };
    const auto two = encode_ops_with_geometry({ fill(p, Color::black()), DrawOp { draw::Clip { poly } } });
    EXPECT_EQ(Recs(two.records.begin() + 9, two.records.end()), (Recs { 17, geometry_key(poly), 7, 6, 0, 0, 4, 0, 0 }));
    EXPECT_EQ(encode_ops({ DrawOp { draw::Clip { poly } } }).strings, (std::vector<std::string> { "0,0 10,0 10,5" }));
    const Path curve { { seg::QuadTo { { 1, 2 }, { 3, 4 } }, seg::CubicTo { { 5, 6 }, { 7, 8 }, { 9.5, -1 } } } };
    EXPECT_EQ(encode_path(curve), "Q 1 2 3 4 C 5 6 7 8 9.5 -1");
}

TEST(Wire, GeometryKey) {
    EXPECT_EQ(geometry_key(Shape { shape::Polygon {} }), 5678093460545939.0);
    EXPECT_EQ(geometry_key(Shape { shape::Rect { { 0, 0, 1, 1 } } }), 0);
    const Path a { { seg::MoveTo { { 0, 0 } } }, false };
    Path b = a;
    b.even_odd = true;
    EXPECT_NE(geometry_key(Shape { shape::Path { a } }), geometry_key(Shape { shape::Path { b } }));
    EXPECT_EQ(geometry_key(Shape { shape::Path { a } }), geometry_key(Shape { shape::Path { a } }.translated(0, 0)));
}

TEST(Wire, NumberSyntax) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = { { 1.5, "1.5" }, { 0.05, "0.05" }, { -2.25, "-2.25" }, { 3, "3" }, { 0.0000004, "0" },
        { -0.0000004, "0" }, { 0.1234567, "0.123457" }, { -0.5, "-0.5" }, { 1e10, "10000000000" },
        { 1e10 + 0.000001, "10000000000.000002" }, { 1e20, "100000000000000000000" },
        { std::numeric_limits<double>::infinity(), "inf" }, { -std::numeric_limits<double>::infinity(), "-inf" },
        { std::nan(""), "NaN" } };
    for (const auto& c : cases) {
        std::string out = "x";
        push_wire_num(out, c.value);
        EXPECT_EQ(out, std::string("x") + c.text) << c.value;
    }
}

TEST(Wire, OpCodeFromWire) {
    EXPECT_EQ(opcode_from_wire(7.0), OpCode::DrawText);
    EXPECT_EQ(opcode_from_wire(0.0), OpCode::FillRect);
    EXPECT_EQ(opcode_from_wire(23.0), OpCode::SetImageSource);
    for (double v : { 7.5, -1.0, 24.0, std::nan(""), std::numeric_limits<double>::infinity() }) {
        EXPECT_FALSE(opcode_from_wire(v).has_value()) << v;
    }
}

} // namespace

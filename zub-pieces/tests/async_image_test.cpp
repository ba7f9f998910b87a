// The asynchronously decoded image: what it draws, when it decodes, and
// which bytes it refuses to decode.

#include <zub_pieces/testing/pieces_fixture.hpp>

#include <cstdint>
#include <memory>
#include <vector>

#include <zub_pieces/async_image/async_image.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_spec/draw_op.hpp>

using namespace pieces_support;
using namespace zub_pieces::async_image;
namespace props = zub_spec::props;
namespace draw = zub_spec::draw;
using zub_geometry::Rect;

namespace {

// The start of a PNG file that states a pixel size.
zub_spec::SharedBytes png(std::uint32_t width, std::uint32_t height)
{
    zub_spec::Bytes b { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R' };
    for (std::uint32_t v : { width, height })
        for (int shift : { 24, 16, 8, 0 })
            b.push_back(static_cast<std::uint8_t>(v >> shift));
    for (std::uint8_t rest : { 8, 6, 0, 0, 0, 0, 0, 0, 0 })
        b.push_back(rest);
    return std::make_shared<const zub_spec::Bytes>(std::move(b));
}

const Color GREY { 0.5, 0.5, 0.5, 1 };

std::optional<Rect> image_rect(const zub_spec::DisplayList& list)
{
    if (!list)
        return std::nullopt;
    for (const auto& op : *list)
        if (const auto* image = std::get_if<draw::Image>(&op.op))
            return image->dest;
    return std::nullopt;
}

class AsyncImages : public PiecesTest {
protected:
    RNode canvas_of(RNode outer) { return children(outer).at(0); }
    // Delivers the toolkit's answers and runs the task they wake.
    void finish_decodes()
    {
        kit->deliver_pending();
        settle();
    }
    void lay_out()
    {
        zub_core::tree::with_tree([](TreeOps& t) { t.layout_if_needed(); });
        settle();
    }
};

} // namespace

TEST_F(AsyncImages, DrawingPlacesTheBitmapByFit)
{
    struct Case {
        props::ImageMode fit;
        Rect dest;
    };
    Drawn wide { 7, 200, 100 };
    for (Case c : { Case { props::ImageMode::Fit, { 0, 25, 100, 50 } }, Case { props::ImageMode::Fill, { -50, 0, 200, 100 } },
                    Case { props::ImageMode::Stretch, { 0, 0, 100, 100 } } }) {
        zub_spec::DisplayList list = draw_async_image(AsyncImageShape::rect(), GREY, c.fit, wide, 100, 100);
        EXPECT_EQ(image_rect(list), c.dest) << static_cast<int>(c.fit);
        ASSERT_EQ(list->size(), 5u);
        EXPECT_EQ(std::get<draw::Clip>((*list)[1].op).shape, (zub_spec::Shape { zub_spec::shape::Rect { { 0, 0, 100, 100 } } }));
        EXPECT_EQ(std::get<draw::Fill>((*list)[2].op).paint, zub_spec::Paint { GREY }) << "the background first";
    }
    auto circle = draw_async_image(AsyncImageShape::circle(), GREY, props::ImageMode::Fit, std::nullopt, 100, 60);
    EXPECT_EQ(std::get<draw::Clip>((*circle)[1].op).shape, (zub_spec::Shape { zub_spec::shape::Ellipse { { 20, 0, 60, 60 } } }));
    EXPECT_FALSE(image_rect(circle).has_value());
    auto rounded = draw_async_image(AsyncImageShape::rounded_rect(8), GREY, props::ImageMode::Fit, std::nullopt, 50, 40);
    EXPECT_EQ(std::get<draw::Clip>((*rounded)[1].op).shape, (zub_spec::Shape { zub_spec::shape::RoundedRect { 8, { 0, 0, 50, 40 } } }));
    EXPECT_FALSE(image_rect(draw_async_image(AsyncImageShape::rect(), GREY, props::ImageMode::Fit, Drawn { 1, 0, 10 }, 10, 10)))
        << "a bitmap without area is not drawn";
}

TEST_F(AsyncImages, OnlyBytesOfAStatedSizeWithinTheLimitAreDecoded)
{
    struct Case {
        zub_spec::Bytes bytes;
        bool admitted;
        const char* why;
    };
    std::vector<Case> cases = {
        { *png(64, 32), true, "a small image" },
        { *png(16384, 4096), true, "the whole side and the pixel limit" },
        { *png(16385, 1), false, "one pixel too wide" },
        { *png(10000, 10000), false, "a bomb: a short file stating a huge bitmap" },
        { *png(0, 10), false, "no area" },
        { { 1, 2, 3, 4 }, false, "not an image header" },
        { {}, false, "nothing" },
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(admit_decode(c.bytes), c.admitted) << c.why;
        EXPECT_EQ(log.lines().size(), c.admitted ? 0u : 1u) << c.why;
    }
}

TEST_F(AsyncImages, DecodesOffTheBuildAndShowsTheBackgroundMeanwhile)
{
    auto bytes = scope.enter([] { return zub_reactive::Signal<Bytes>::create(Bytes { png(200, 100) }); });
    RNode outer = build(async_image(bytes).background(GREY));
    RNode canvas = canvas_of(outer);
    EXPECT_EQ(kind(outer), "zub.layout");
    EXPECT_EQ(kind(canvas), "zub.canvas");
    EXPECT_EQ(kit->count("decode_image"), 1u);
    lay_out();
    EXPECT_FALSE(image_rect(view(canvas).display_list)) << "the background alone until the decode finishes";
    ASSERT_TRUE(view(canvas).display_list);

    finish_decodes();
    EXPECT_EQ(image_rect(view(canvas).display_list), (Rect { 0, 100, 800, 400 })) << "fitted into 800 × 600";

    // New bytes: the old image goes at once; corrupt bytes are never decoded.
    bytes.set(Bytes { std::make_shared<const zub_spec::Bytes>(zub_spec::Bytes { 0, 1, 2 }) });
    settle();
    EXPECT_EQ(kit->count("decode_image"), 1u);
    EXPECT_FALSE(image_rect(view(canvas).display_list));

    bytes.set(Bytes { png(10, 10) });
    settle();
    bytes.set(Bytes { png(30, 60) });
    settle();
    EXPECT_EQ(kit->count("decode_image"), 3u);
    finish_decodes();
    EXPECT_EQ(image_rect(view(canvas).display_list), (Rect { 250, 0, 300, 600 })) << "only the newest decode is shown";

    bytes.set(std::nullopt);
    settle();
    EXPECT_EQ(kit->count("decode_image"), 3u) << "absent bytes start nothing";
    EXPECT_FALSE(image_rect(view(canvas).display_list));
}

TEST_F(AsyncImages, DisposingThePieceStopsItsDecode)
{
    auto bytes = scope.enter([] { return zub_reactive::Signal<Bytes>::create(Bytes { png(5, 5) }); });
    zub_reactive::Scope inner = scope.enter([] { return zub_reactive::Scope::child(); });
    inner.enter([&] {
        BuildCx cx(root);
        return async_image(bytes).build(cx);
    });
    EXPECT_EQ(kit->count("decode_image"), 1u);
    inner.dispose();
    finish_decodes();
    EXPECT_EQ(kit->count("release_image"), 1u) << "the answer nobody waits for is released";
}

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <zub_core/image/image.hpp>
#include <zub_spec/draw_op.hpp>
#include <zub_core/present/present.hpp>

#include "services_support.hpp"

namespace image = zub_core::image;
namespace present = zub_core::present;
using namespace services_support;
using image::Bitmap;
using image::ExportError;
using image::ImageError;
using image::PdfPage;
using zub_spec::Cap;
using zub_spec::Support;

namespace {

// The signature and header chunk of a PNG of the given size: what the
// recording toolkit decodes.
zub_spec::SharedBytes png(std::uint32_t width, std::uint32_t height)
{
    zub_spec::Bytes b = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R' };
    for (std::uint32_t v : { width, height }) {
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    b.insert(b.end(), { 8, 6, 0, 0, 0, 0, 0, 0, 0 });
    return std::make_shared<const zub_spec::Bytes>(std::move(b));
}

zub_spec::DisplayList drawing() { return std::make_shared<const std::vector<zub_spec::DrawOp>>(); }

// Spawns the future as a task and answers where its output will land.
template <class F>
auto spawn(F future)
{
    auto [task, out] = capture(std::move(future));
    present::TaskHandle handle = present::task(std::move(task));
    return std::pair { handle, out };
}

// Lets the toolkit answer, then runs the wakes it caused.
void answer(MockTree& tree)
{
    tree.kit->deliver_pending();
    queues().run_all();
}

} // namespace

TEST(ImageRequests, NumbersRequestsFromOneAndRoutesTheAnswersBack)
{
    on_fresh_thread([] {
        queues().clear();
        MockTree tree;
        tree.kit->set_encode_formats({ zub_spec::ImageFormat::Png });
        auto [decoding, decoded] = spawn(image::decode(png(3, 2)));
        EXPECT_EQ(tree.kit->calls_named("decode_image").at(0).detail, "1");
        EXPECT_FALSE(decoding.is_finished());
        answer(tree);
        ASSERT_TRUE(decoded->has_value());
        ASSERT_TRUE((*decoded)->is_ok());
        Bitmap bitmap = (*decoded)->value();
        EXPECT_EQ(bitmap.id(), 1u) << "the toolkit keeps the bitmap under its request's number";
        EXPECT_EQ(bitmap.info().pixels, (zub_geometry::Size { 3, 2 }));
        EXPECT_TRUE(tree.kit->bitmap_held(1));

        auto [encoding, encoded] = spawn(bitmap.encode(zub_spec::ImageFormat::Png));
        EXPECT_EQ(tree.kit->calls_named("encode_image").at(0).detail, "1 Png");
        answer(tree);
        ASSERT_TRUE((*encoded)->is_ok());
        EXPECT_EQ((*encoded)->value().at(1), 'P');

        auto [jpeg, refused] = spawn(bitmap.encode(zub_spec::ImageFormat::Jpeg));
        answer(tree);
        EXPECT_EQ((*refused)->error(), ImageError::UnsupportedFormat) << "the toolkit's error unchanged";

        auto [render, rendered] = spawn(image::render_bitmap(drawing(), 10, 5, 2));
        EXPECT_EQ(tree.kit->calls_named("render_bitmap").at(0).detail, "4") << "one counter for every kind";
        auto [pdf, document] = spawn(image::render_pdf({ PdfPage { drawing(), 100, 100 } }));
        answer(tree);
        EXPECT_EQ((*rendered)->value().id(), 4u);
        EXPECT_EQ((*rendered)->value().info().pixels, (zub_geometry::Size { 20, 10 }));
        ASSERT_TRUE((*document)->is_ok());
        EXPECT_EQ(std::string((*document)->value().begin(), (*document)->value().begin() + 4), "%PDF");
        EXPECT_EQ(image::debug_text((*rendered)->value()).rfind("Bitmap { id: 4, info: ", 0), 0u);
    });
}

TEST(ImageRequests, AnAnswerGivenInsideTheStartingCallIsReadyAtTheFirstPoll)
{
    on_fresh_thread([] {
        queues().clear();
        MockTree tree;
        tree.kit->set_answer_at_once(true);
        auto [decoding, decoded] = spawn(image::decode(png(1, 1)));
        EXPECT_TRUE(decoding.is_finished());
        EXPECT_TRUE((*decoded)->is_ok());
        auto [bad, undecodable] = spawn(image::decode(std::make_shared<const zub_spec::Bytes>(zub_spec::Bytes { 1, 2 })));
        EXPECT_TRUE(bad.is_finished());
        EXPECT_EQ((*undecodable)->error(), ImageError::Undecodable);
        auto [pdf, document] = spawn(image::render_pdf({ PdfPage { drawing(), 1, 1 } }));
        EXPECT_TRUE(pdf.is_finished());
        EXPECT_EQ(queues().size(), 0u) << "no second turn was needed";
    });
}

TEST(ImageRequests, BitmapRenderSizeLimits)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    using Result = zub_base::Result<void, ExportError>;
    auto too_large = [](std::uint32_t w, std::uint32_t h) {
        return Result(zub_base::Err { ExportError { ExportError::TooLarge { w, h } } });
    };
    Result empty = zub_base::Err { ExportError { ExportError::Empty {} } };
    struct Case {
        double width, height, scale;
        Result expected;
    };
    const Case cases[] = {
        { 16384, 4096, 1, Result() },           { 8192, 2048, 2, Result() },
        { 16385, 1, 1, too_large(16385, 1) },   { 1, 16385, 1, too_large(1, 16385) },
        { 8193, 8193, 1, too_large(8193, 8193) }, { 0.5, 0.5, 1, Result() },
        { 0, 10, 1, empty },                    { 10, -1, 1, empty },
        { 10, 10, 0, empty },                   { inf, 10, 1, empty },
        { 10, nan, 1, empty },                  { 10, 10, -inf, empty },
    };
    on_fresh_thread([&] {
        queues().clear();
        MockTree tree;
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " @ " << c.scale);
            Result admitted = image::admit_bitmap(c.width, c.height, c.scale);
            EXPECT_EQ(admitted.is_ok(), c.expected.is_ok());
            if (c.expected.is_error()) {
                ASSERT_TRUE(admitted.is_error());
                EXPECT_EQ(admitted.error(), c.expected.error());
                auto [render, rendered] = spawn(image::render_bitmap(drawing(), c.width, c.height, c.scale));
                EXPECT_TRUE(render.is_finished());
                EXPECT_EQ((*rendered)->error(), c.expected.error());
            }
        }
        EXPECT_EQ(tree.kit->count("render_bitmap"), 0u) << "refused renders never reach the toolkit";
        EXPECT_EQ(image::admit_bitmap(10, 0, 1).error().message(), "the drawing has no size or the PDF has no pages");
        EXPECT_EQ(image::admit_bitmap(8193, 8193, 1).error().message(),
                  "a 8193 \u00D7 8193 pixel bitmap is too large to render");
    });
}

TEST(ImageRequests, UnsupportedCapabilitiesAndEmptyDocumentsFailBeforeTheToolkitIsAsked)
{
    on_fresh_thread([] {
        queues().clear();
        MockTree tree;
        EXPECT_EQ(image::admit_pdf({}).error(), (ExportError { ExportError::Empty {} }));
        EXPECT_EQ(image::admit_pdf({ PdfPage { drawing(), 0, 10 } }).error(), (ExportError { ExportError::Empty {} }));
        EXPECT_TRUE(image::admit_pdf({ PdfPage { drawing(), 10, 10 } }));

        tree.kit->set_capability(Cap::CanvasPdf, Support::Unsupported);
        tree.kit->set_capability(Cap::CanvasBitmap, Support::Unsupported);
        tree.kit->set_capability(Cap::ImageDecode, Support::Unsupported);
        tree.kit->set_capability(Cap::ImageEncode, Support::Unsupported);
        auto [pdf, document] = spawn(image::render_pdf({}));
        EXPECT_EQ((*document)->error().message(), "this export is unavailable on this backend")
            << "the capability is asked before the pages";
        EXPECT_EQ(image::admit_bitmap(-1, 10, 1).error(), (ExportError { ExportError::Unsupported {} }));
        auto [decoding, decoded] = spawn(image::decode(png(1, 1)));
        EXPECT_EQ((*decoded)->error(), ImageError::Unavailable);
        Bitmap orphan(77, {});
        auto [encoding, encoded] = spawn(orphan.encode(zub_spec::ImageFormat::Png));
        EXPECT_EQ((*encoded)->error(), ImageError::Unavailable);
        EXPECT_EQ(tree.kit->count("decode_image") + tree.kit->count("encode_image") + tree.kit->count("render_pdf"),
                  0u);
    });
}

TEST(ImageRequests, ABitmapNobodyWaitsForIsReleased)
{
    on_fresh_thread([] {
        queues().clear();
        MockTree tree;
        // A decode whose future is dropped before the answer.
        auto [decoding, decoded] = spawn(image::decode(png(2, 2)));
        decoding.abort();
        answer(tree);
        EXPECT_FALSE(decoded->has_value());
        EXPECT_FALSE(tree.kit->bitmap_held(1)) << "released as soon as the answer arrived";
        EXPECT_EQ(tree.kit->calls_named("release_image").at(0).detail, "1");
        EXPECT_EQ(queues().size(), 0u) << "nothing was woken";

        // A decoded bitmap whose last reference goes while the tree is borrowed.
        auto [second, out] = spawn(image::decode(png(2, 2)));
        answer(tree);
        ASSERT_TRUE((*out)->is_ok());
        zub_core::tree::with_tree([&](zub_core::tree::TreeOps&) {
            out->reset();
            EXPECT_TRUE(tree.kit->bitmap_held(2)) << "not during the borrow";
        });
        EXPECT_FALSE(tree.kit->bitmap_held(2)) << "at the pump when the borrow ended";

        // Without a tree there is nothing left to release: the last reference
        // goes after the tree, and nothing reaches for it.
        Bitmap late(3, {});
        tree.uninstall();
        EXPECT_FALSE(zub_core::tree::has_tree());
    });
}

TEST(ImageRequests, TakingTheTreeDownFailsOutstandingRequests)
{
    on_fresh_thread([] {
        queues().clear();
        MockTree tree;
        auto [decoding, decoded] = spawn(image::decode(png(2, 2)));
        auto [pdf, document] = spawn(image::render_pdf({ PdfPage { drawing(), 10, 10 } }));
        tree.uninstall();
        queues().run_all();
        EXPECT_EQ((*decoded)->error(), ImageError::Unavailable);
        EXPECT_EQ(zub_spec::message((*decoded)->error()), "image support is unavailable on this backend");
        EXPECT_EQ((*document)->error().message(), "this export is unavailable on this backend");
        image::resolve_image_decode(1, zub_spec::BitmapInfo {});
        image::resolve_pdf_render(2, zub_spec::Bytes {});
        EXPECT_EQ(queues().size(), 0u) << "late answers are dropped";
    });
}

TEST(ImageRequests, CanvasExportsAreRememberedOnlyWhenATreeAnswered)
{
    on_fresh_thread([] {
        queues().clear();
        EXPECT_EQ(image::canvas_exports(), image::CanvasExports {}) << "no tree";
        MockTree tree;
        EXPECT_EQ(image::canvas_exports(), (image::CanvasExports { true, true, true })) << "asked at install";
        tree.kit->set_capability(Cap::CanvasPdf, Support::Unsupported);
        tree.kit->set_encode_formats({ zub_spec::ImageFormat::Jpeg });
        EXPECT_TRUE(image::canvas_exports().pdf) << "remembered";
        zub_core::tree::with_tree([](zub_core::tree::TreeOps&) {
            image::reset();
            EXPECT_EQ(image::canvas_exports(), image::CanvasExports {}) << "a busy tree is not asked";
        });
        EXPECT_EQ(image::canvas_exports(), (image::CanvasExports { true, false, false })) << "asked again";
    });
}

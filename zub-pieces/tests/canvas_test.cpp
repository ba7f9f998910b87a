#include <cmath>
#include <variant>

#include <gtest/gtest.h>

#include <zub_pieces/canvas/canvas.hpp>
#include <zub_pieces/canvas/output.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_core/present/present.hpp>
#include <zub_core/testing/capture.hpp>
#include <zub_reactive/signal.hpp>

#include "pieces_support.hpp"

using namespace pieces_support;
using namespace zub_pieces::canvas;
namespace rx = zub_reactive;
namespace op = zub_spec::draw;

namespace {

class CanvasTest : public PieceTest {
protected:
    // A canvas whose drawing fills its whole size with the colour the signal holds.
    RNode filled_canvas(rx::Signal<double> red, int* runs, std::vector<Size>* sizes = nullptr)
    {
        return build(canvas([red, runs, sizes](Draw& d, Size size) {
            ++*runs;
            if (sizes)
                sizes->push_back(size);
            d.fill(zub_spec::Shape { zub_spec::shape::Rect { { 0, 0, size.width, size.height } } },
                   Color { red.get(), 0, 0, 1 });
        }));
    }
};

} // namespace

TEST_F(CanvasTest, HandsOverOnlyChangedLists)
{
    auto red = scope.enter([] { return rx::Signal<double>::create(1); });
    int runs = 0;
    std::vector<Size> sizes;
    RNode node = filled_canvas(red, &runs, &sizes);
    MockView& view = view_of(node);
    EXPECT_EQ(view.kind, "zub.canvas");
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(view.replays, 1u) << "the first drawing reaches the node during the build";
    EXPECT_EQ(sizes.at(0), (Size { 0, 0 })) << "before the first layout";

    red.set(1);
    settle();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(view.replays, 1u) << "an equal list is dropped";

    red.set(0.5);
    settle();
    EXPECT_EQ(view.replays, 2u);
    ASSERT_TRUE(view.display_list);
    EXPECT_EQ(std::get<op::Fill>(view.display_list->at(0).op).paint, (zub_spec::Paint { Color { 0.5, 0, 0, 1 } }));

    red.set(std::nan(""));
    settle();
    red.set(std::nan(""));
    settle();
    EXPECT_EQ(view.replays, 4u) << "a list holding NaN never equals its predecessor";
}

TEST_F(CanvasTest, RedrawsOnItsOwnSizeReportOnly)
{
    auto red = scope.enter([] { return rx::Signal<double>::create(1); });
    int runs = 0;
    std::vector<Size> sizes;
    RNode node = filled_canvas(red, &runs, &sizes);
    int other_runs = 0;
    RNode other = filled_canvas(red, &other_runs);
    kit->set_natural_size("zub.canvas", { 50, 40 });
    layout();
    settle();
    const int before = runs;
    const int other_before = other_runs;
    emit(node, zub_spec::events::Resized { 800, 600 });
    settle();
    EXPECT_EQ(runs, before + 1);
    EXPECT_EQ(other_runs, other_before) << "another node's size report does not redraw this canvas";
    ASSERT_FALSE(sizes.empty());
    EXPECT_GT(sizes.back().width, 0) << "the redraw reads the laid-out frame";
    emit(node, zub_spec::events::Tap { 1, 1 });
    settle();
    EXPECT_EQ(runs, before + 1) << "other events are not the canvas's";
    (void)other;
}

TEST_F(CanvasTest, StopsWithItsScope)
{
    auto red = scope.enter([] { return rx::Signal<double>::global(1); });
    int runs = 0;
    RNode node = filled_canvas(red, &runs);
    MockView& view = view_of(node);
    scope.dispose();
    red.set(0.2);
    settle();
    emit(node, zub_spec::events::Resized { 10, 10 });
    settle();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(view.replays, 1u);
}

TEST(ReactiveValue, FixedSignalAndClosureForms)
{
    auto scope = rx::Scope::root().create_child();
    scope.enter([] {
        auto flag = rx::Signal<bool>::create(false);
        Reactive<bool> fixed = true;
        Reactive<bool> from_signal = flag;
        Reactive<bool> from_closure = [flag] { return !flag.get(); };
        EXPECT_FALSE(fixed.is_dynamic());
        EXPECT_TRUE(from_signal.is_dynamic());
        EXPECT_TRUE(fixed.get());
        EXPECT_FALSE(from_signal.get());
        EXPECT_TRUE(from_closure.get_untracked());

        // Clones share the closure; dropping one leaves the other working.
        auto shares = [](const Reactive<bool>& r) { return r.callback().use_count(); };
        {
            Reactive<bool> clone = from_closure;
            EXPECT_EQ(shares(clone), 2);
        }
        EXPECT_EQ(shares(from_closure), 1);
        EXPECT_TRUE(from_closure.get());

        int tracked_runs = 0;
        int untracked_runs = 0;
        rx::Effect::create([&] {
            ++tracked_runs;
            (void)from_signal.get();
        });
        rx::Effect::create([&] {
            ++untracked_runs;
            (void)from_signal.get_untracked();
        });
        flag.set(true);
        rx::flush_sync();
        EXPECT_EQ(tracked_runs, 2);
        EXPECT_EQ(untracked_runs, 1) << "an untracked read subscribes nothing";
    });
    scope.dispose();
    rx::flush_sync();
}

TEST(ReactiveValue, SeededBindingAppliesOnlyRealChanges)
{
    auto scope = rx::Scope::root().create_child();
    std::vector<double> applied;
    rx::Signal<double> width = scope.enter([&] {
        auto w = rx::Signal<double>::create(2);
        Reactive<double> value = w;
        bind_reactive(value, value.get_untracked(), [&](double v) { applied.push_back(v); });
        Reactive<double> fixed = 3.0;
        bind_reactive(fixed, 3.0, [&](double v) { applied.push_back(-v); });
        return w;
    });
    EXPECT_TRUE(applied.empty()) << "the seed is what the node already shows";
    width.set(2);
    rx::flush_sync();
    EXPECT_TRUE(applied.empty());
    width.set(5);
    rx::flush_sync();
    EXPECT_EQ(applied, (std::vector<double> { 5 }));
    scope.dispose();
    width.set(6);
    rx::flush_sync();
    EXPECT_EQ(applied.size(), 1u) << "a disposed scope stops its bindings";
}

TEST(ReactiveValue, ReadOfADisposedSignalStops)
{
    auto scope = rx::Scope::root().create_child();
    Reactive<int> value = scope.enter([] { return Reactive<int>(rx::Signal<int>::create(1)); });
    scope.dispose();
    try {
        (void)value.get_untracked();
        ADD_FAILURE() << "the read went through";
    } catch (const std::exception& panic) {
        EXPECT_NE(std::string(panic.what()).find("zub-reactive: read of disposed Signal created at "), std::string::npos);
    }
}

namespace {

using Bitmaps = zub_base::Result<zub_core::image::Bitmap, zub_spec::ExportError>;

class OutputTest : public PieceTest {
protected:
    template <class F>
    auto run(F future)
    {
        auto [task, out] = zub_core::testing::capture(std::move(future));
        zub_core::present::task(std::move(task));
        for (int i = 0; i < 4 && !out->has_value(); ++i) {
            kit->deliver_pending();
            main_queue().run_all();
        }
        return out;
    }
};

} // namespace

TEST_F(OutputTest, BitmapSizesAreCheckedBeforePainting)
{
    using zub_spec::ExportError;
    struct Case {
        double width, height, scale;
        std::optional<ExportError> error;
    };
    const Case cases[] = {
        { 0, 0, 1, ExportError { ExportError::Empty {} } },
        { 10, 10, 0, ExportError { ExportError::Empty {} } },
        { 1000, 1000, 20, ExportError { ExportError::TooLarge { 20000, 20000 } } },
        { 20000, 10, 1, ExportError { ExportError::TooLarge { 20000, 10 } } },
        { 1000, 1000, 8, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " @ " << c.scale);
        Drawing drawing { {}, c.width, c.height };
        auto out = run(drawing.to_bitmap(c.scale));
        ASSERT_TRUE(out->has_value());
        if (c.error) {
            ASSERT_TRUE((*out)->is_error());
            EXPECT_EQ((*out)->error(), *c.error);
        } else {
            ASSERT_TRUE((*out)->is_ok());
            EXPECT_EQ((*out)->value().info().pixels, (zub_geometry::Size { 8000, 8000 }));
        }
    }
    EXPECT_EQ(ExportError { ExportError::Empty {} }.message(), "the drawing has no size or the PDF has no pages");
}

TEST_F(OutputTest, PngEncodesTheRenderAndLeavesTheDrawingAsItWas)
{
    kit->set_encode_formats({ zub_spec::ImageFormat::Png });
    Draw d;
    d.fill(zub_spec::Shape { zub_spec::shape::Rect { { 0, 0, 4, 4 } } }, Color { 0, 1, 0, 1 });
    Drawing drawing { d.take(), 4, 4 };
    const auto before = drawing.ops;
    auto png = run(drawing.to_png(2));
    ASSERT_TRUE(png->has_value());
    ASSERT_TRUE((*png)->is_ok());
    EXPECT_EQ((*png)->value().at(1), 'P');
    EXPECT_EQ(drawing.ops, before);

    auto refused = run(Drawing { {}, 0, 4 }.to_png(1));
    ASSERT_TRUE((*refused)->is_error());
    EXPECT_TRUE(std::holds_alternative<zub_spec::ExportError>((*refused)->error())) << "the render's error";

    auto again = run(drawing.to_png(1));
    EXPECT_TRUE((*again)->is_ok()) << "the same drawing exports again at another scale";
}

TEST_F(OutputTest, PdfPagesKeepTheirDrawingsSizes)
{
    Drawing drawing { {}, 300, 200 };
    PdfDocument single = drawing.to_pdf();
    ASSERT_EQ(single.pages.size(), 1u);
    EXPECT_EQ(single.pages[0].width, 300);
    EXPECT_EQ(single.pages[0].height, 200);
    EXPECT_EQ(single.info, PdfInfo {}) << "no title, no author";

    auto bytes = run(PdfDocument {}.page(drawing).page(Drawing { {}, 10, 10 }).render());
    ASSERT_TRUE((*bytes)->is_ok());
    EXPECT_EQ(kit->calls_named("render_pdf").at(0).detail, "2 pages");

    // The document information travels with the pages.
    auto titled = run(PdfDocument { {}, PdfInfo { "Report", std::nullopt } }.page(drawing).render());
    ASSERT_TRUE((*titled)->is_ok());
    EXPECT_EQ(kit->calls_named("render_pdf").at(1).detail, "1 pages, title \"Report\"");

    auto empty = run(PdfDocument {}.render());
    ASSERT_TRUE((*empty)->is_error());
    EXPECT_EQ((*empty)->error().message(), "the drawing has no size or the PDF has no pages");
}

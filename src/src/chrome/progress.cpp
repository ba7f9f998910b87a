#include <zubapp/chrome.hpp>

#include <algorithm>
#include <cmath>

#include <zub_core/system/system.hpp>
#include <zub_pieces/canvas/canvas.hpp>
#include <zub_pieces/decorators/decorated.hpp>

#include <zub_core/element_id/element_id.hpp>

namespace zubapp::chrome {

void draw_progress(zub_pieces::canvas::Draw& draw, const std::optional<LoadProgress>& progress, zub_geometry::Size size, zub_geometry::Color accent)
{
    if (!progress || !progress->loading)
        return;
    double f = std::isnan(progress->fraction) ? 0.0 : std::clamp(progress->fraction, 0.0, 1.0);
    draw.fill(zub_spec::Shape { zub_spec::shape::Rect { { 0, 0, size.width * f, size.height } } }, zub_spec::Paint { accent });
}

std::vector<zub_spec::DrawOp> progress_ops(const std::optional<LoadProgress>& progress, zub_geometry::Size size, zub_geometry::Color accent)
{
    zub_pieces::canvas::Draw draw;
    draw_progress(draw, progress, size, accent);
    return draw.take();
}

zub_core::build::AnyPiece progress_line(browser::Browser browser)
{
    // The canvas compares each list with the last one before it redraws the node.
    auto line = zub_pieces::canvas::canvas([browser](zub_pieces::canvas::Draw& draw, zub_pieces::canvas::Size size) {
        std::optional<LoadProgress> progress;
        if (auto tab = browser.current())
            progress = tab->progress.get();
        draw_progress(draw, progress, size, zub_core::system_color(zub_spec::SystemColor::Accent));
    });
    namespace deco = zub_pieces::decorators;
    return zub_core::build::AnyPiece::make(deco::Decorated(std::move(line))
                                               .height(2.5)
                                               .grow(deco::GrowAxis::Horizontal)
                                               .a11y([](deco::A11yBuilder a) { return std::move(a).hidden(); })
                                               .id(ZUB_ELEMENT_ID("progress")));
}

} // namespace zubapp::chrome

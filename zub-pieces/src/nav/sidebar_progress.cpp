#include <zub_pieces/nav/sidebar_progress.hpp>

#include <algorithm>
#include <cmath>

#include <zub_core/tree/access.hpp>
#include <zub_pieces/canvas/canvas.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/image/image.hpp>
#include <zub_pieces/leaves/progress.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_reactive/reaction.hpp>

namespace zub_pieces::nav {

namespace {

// Outer: whether the key has an entry; inner: its fraction.
std::optional<std::optional<double>> entry_of(const SidebarRow& row, const ProgressSource& progress)
{
    if (!row.key || !progress)
        return std::nullopt;
    for (auto& [key, fraction] : progress())
        if (key == *row.key)
            return fraction;
    return std::nullopt;
}

const std::optional<std::string>& image_text(const SidebarRow& row, RowImage which)
{
    return which == RowImage::Leading ? row.icon : row.second_icon;
}

const std::optional<zub_geometry::Color>& image_tint(const SidebarRow& row, RowImage which)
{
    return which == RowImage::Leading ? row.icon_tint : row.second_tint;
}

} // namespace

ProgressState progress_state(const SidebarRow& row, const ProgressSource& progress)
{
    std::optional<std::optional<double>> entry = entry_of(row, progress);
    if (!entry)
        return ProgressState::None;
    return *entry && std::isfinite(**entry) ? ProgressState::Determinate : ProgressState::Indeterminate;
}

double ring_fraction(const SidebarRow& row, const ProgressSource& progress)
{
    std::optional<std::optional<double>> entry = entry_of(row, progress);
    if (!entry || !*entry || !std::isfinite(**entry))
        return 0;
    return std::clamp(**entry, 0.0, 1.0);
}

void draw_ring(canvas::Draw& draw, zub_geometry::Size size, double fraction, std::optional<zub_geometry::Color> tint)
{
    const zub_geometry::Color blue { 10.0 / 255, 132.0 / 255, 1.0, 1.0 };
    zub_spec::shape::Arc arc { -90, 360 * fraction,
                               { 1, 1, std::max(size.width - 2, 0.0), std::max(size.height - 2, 0.0) } };
    draw.stroke(zub_spec::Shape { arc }, tint.value_or(blue), 2);
}

bool is_image_path(const std::optional<std::string>& text) { return text && text->starts_with('/'); }

AnyPiece sidebar_image(zub_reactive::Signal<SidebarRow> row, RowImage which)
{
    return AnyPiece(structure::when([row, which] { return is_image_path(image_text(row.get(), which)); },
                                    [row, which] { return sidebar_image_view(row, which, false); })
                        .otherwise([row, which] { return sidebar_image_view(row, which, true); }));
}

AnyPiece sidebar_image_view(zub_reactive::Signal<SidebarRow> row, RowImage which, bool template_image)
{
    auto view = zub_core::build::PieceFn([row, which, template_image](zub_core::build::BuildCx& cx) {
        const std::optional<zub_geometry::Color> tint = image_tint(row.get_untracked(), which);
        // The source follows the row; the image piece patches only a changed one.
        auto image = image::image([row, which] {
                         return zub_spec::ImageSource::named(image_text(row.get(), which).value_or(""));
                     }).template_image(template_image);
        if (tint)
            image = std::move(image).tint(*tint);
        const RNode node = std::move(image).build(cx);
        // A new tint is patched onto the image, which is not built again.
        zub_reactive::bind_seeded(
            tint, [row, which] { return image_tint(row.get(), which); },
            [node](std::optional<zub_geometry::Color> now) {
                zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) {
                    tree.patch(node, zub_spec::props::ImagePatch { zub_spec::props::ImagePatch::Tint { now } }, false);
                });
            });
        return node;
    });
    return decorators::Decorated(std::move(view)).frame(20.0, 20.0).any();
}

AnyPiece sidebar_progress(zub_reactive::Signal<SidebarRow> row, ProgressSource progress)
{
    return AnyPiece(structure::when(
        [row, progress] { return progress_state(row.get(), progress) != ProgressState::None; },
        [row, progress] {
            return structure::when([row, progress] { return progress_state(row.get(), progress) == ProgressState::Determinate; },
                                   [row, progress] {
                                       return decorators::Decorated(canvas::canvas([row, progress](canvas::Draw& draw,
                                                                                                   zub_geometry::Size size) {
                                                  const SidebarRow now = row.get();
                                                  draw_ring(draw, size, ring_fraction(now, progress), now.icon_tint);
                                              }))
                                           .frame(20.0, 20.0)
                                           .any();
                                   })
                .otherwise([] { return decorators::Decorated(leaves::Progress()).frame(20.0, 20.0).any(); });
        }));
}

} // namespace zub_pieces::nav

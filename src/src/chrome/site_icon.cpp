// The small square icon of a site: its cached icon on the control colour, or
// its monogram in white on the site's own hue.

#include <zubapp/chrome.hpp>

#include <velto_model/address.hpp>
#include <zub_core/system/system.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/image/image.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zubapp/favicons.hpp>

namespace zubapp::chrome {

namespace {

namespace deco = zub_pieces::decorators;
using zub_core::build::AnyPiece;

// What the tile shows; it is built again only when this changes.
struct Face {
    std::optional<browser::Icon> icon;
    std::string monogram;
    std::uint32_t hue = 0;
    bool operator==(const Face&) const = default;
};

Face face_of(const std::string& address)
{
    auto icon = favicons::for_url(address);
    if (icon && icon->bytes)
        return Face { std::move(icon), {}, 0 };
    return Face { std::nullopt, velto_model::address::monogram(address), velto_model::address::monogram_hue(address) };
}

AnyPiece tile(const Face& face, double side)
{
    double radius = 0.22 * side;
    if (face.icon) {
        auto image = zub_pieces::image::image(zub_spec::ImageSource { zub_spec::ImageSource::Encoded { face.icon->bytes } });
        return deco::Decorated(deco::Decorated(std::move(image)).frame(0.7 * side, 0.7 * side))
            .aligned(zub_pieces::containers::Alignment::Center)
            .frame(side, side)
            .background([] { return zub_core::system_color(zub_spec::SystemColor::ControlBackground); })
            .corner_radius(radius)
            .any();
    }
    auto letter = zub_pieces::leaves::label(face.monogram)
                      .font(zub_spec::TextFontKind { zub_spec::TextFontKind::System { 0.45 * side } })
                      .weight(zub_spec::FontWeight::Bold)
                      .color(zub_geometry::Color { 1, 1, 1, 1 });
    return deco::Decorated(std::move(letter))
        .aligned(zub_pieces::containers::Alignment::Center)
        .frame(side, side)
        .background(zub_geometry::Color::hsl(face.hue, 0.55, 0.48))
        .corner_radius(radius)
        .any();
}

} // namespace

AnyPiece site_icon(zub_base::SharedFunction<std::string()> address, double side)
{
    return AnyPiece::make(zub_pieces::structure::keyed([address] { return std::optional<Face>(face_of(address())); },
                                                       [side](const Face& face) { return tile(face, side); }));
}

} // namespace zubapp::chrome

// The small square icons of sites and tabs: the cached site icon on a tile,
// the tab's own icon, the globe or private glyph of a tab without a page, and
// the coloured monogram tile of a site without an icon.

#include <zubapp/chrome.hpp>

#include <velto_model/address.hpp>
#include <zub_core/system/system.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/image/image.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zubapp/favicons.hpp>

#include "chrome/icons.hpp"

namespace zubapp::chrome {

namespace {

namespace deco = zub_pieces::decorators;
namespace leaves = zub_pieces::leaves;
namespace structure = zub_pieces::structure;
using browser::Icon;
using zub_core::build::AnyPiece;
using zub_spec::resource::VectorName;

zub_spec::ImageSource source_of(const Icon& icon) { return zub_spec::ImageSource { zub_spec::ImageSource::Encoded { icon.bytes } }; }

// What an icon shows of a site when it has no image of its own.
struct Monogram {
    std::string letter;
    std::uint32_t hue = 0;
    bool operator==(const Monogram&) const = default;
};

Monogram monogram_of(std::string_view address)
{
    return { velto_model::address::monogram(address), velto_model::address::monogram_hue(address) };
}

struct SiteKey {
    std::optional<Icon> icon;
    Monogram monogram;
    bool operator==(const SiteKey&) const = default;
};

// (icon, has page, private) of a tab, with the monogram of its address.
struct TabKey {
    std::optional<Icon> icon;
    bool page = false;
    bool is_private = false;
    Monogram monogram;
    bool operator==(const TabKey&) const = default;
};

AnyPiece glyph(bool is_private, double side)
{
    return deco::Decorated(zub_pieces::image::vector(VectorName(is_private ? "incognito" : "globe")).tint(CHROME_GREY))
        .frame(side, side)
        .any();
}

} // namespace

namespace detail {

AnyPiece monogram_tile(std::string letter, std::uint32_t hue, double side, double text_size, double radius)
{
    auto text = leaves::label(std::move(letter))
                    .font(zub_spec::TextFontKind { zub_spec::TextFontKind::System { text_size } })
                    .weight(zub_spec::FontWeight::Bold)
                    .color(zub_geometry::Color::rgb(1, 1, 1));
    return deco::Decorated(std::move(text))
        .aligned(zub_pieces::containers::Alignment::Center)
        .frame(side, side)
        .background(zub_geometry::Color::hsl(hue, 0.55, 0.48))
        .corner_radius(radius)
        .any();
}

AnyPiece page_glyph(bool is_private, double side) { return glyph(is_private, side); }

AnyPiece record_icon(const std::string& address, bool is_private, double side)
{
    if (!browser::is_real_address(address))
        return glyph(is_private, side);
    Monogram m = monogram_of(address);
    return monogram_tile(m.letter, m.hue, side, side * 0.6, side * 0.25);
}

bool alive(const browser::Tab& tab) { return tab.url.is_live(); }

std::string label_of(const browser::Tab& tab) { return alive(tab) ? tab.label() : std::string(); }

} // namespace detail

AnyPiece site_icon(zub_base::SharedFunction<std::string()> address, double side)
{
    auto key = [address] {
        std::string a = address();
        return std::optional<SiteKey>(SiteKey { favicons::for_url(a), monogram_of(a) });
    };
    return AnyPiece::make(structure::keyed(std::move(key), [side](const SiteKey& k) {
        if (k.icon)
            return deco::Decorated(deco::Decorated(zub_pieces::image::image(source_of(*k.icon))).frame(side * 0.7, side * 0.7))
                .aligned(zub_pieces::containers::Alignment::Center)
                .frame(side, side)
                .background([] { return zub_core::system_color(zub_spec::SystemColor::ControlBackground); })
                .corner_radius(side * 0.22)
                .any();
        return detail::monogram_tile(k.monogram.letter, k.monogram.hue, side, side * 0.45, side * 0.22);
    }));
}

AnyPiece tab_icon(browser::Tab tab, double side)
{
    auto key = [tab] {
        if (!detail::alive(tab))
            return std::optional<TabKey>();
        return std::optional<TabKey>(TabKey { tab.icon.get(), tab.has_page(), tab.is_private, monogram_of(tab.url_tracked()) });
    };
    return AnyPiece::make(structure::keyed(std::move(key), [side](const TabKey& k) {
        if (!k.page)
            return glyph(k.is_private, side);
        if (k.icon)
            return deco::Decorated(zub_pieces::image::image(source_of(*k.icon))).frame(side, side).any();
        return detail::monogram_tile(k.monogram.letter, k.monogram.hue, side, side * 0.6, side * 0.25);
    }));
}

} // namespace zubapp::chrome

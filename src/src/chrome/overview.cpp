// The tab overview: every tab of the window as a card in a grid of 4 columns
// (2 in the compact layout), over a bar with New Tab, the tab count and Done.
// The grid is rebuilt whole when the tab ids or the columns change; a card's
// preview only when its thumbnail or its page comes or goes.

#include <zubapp/chrome.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

#include <codec.hpp>

#include <zub_core/system/system.hpp>
#include <zub_pieces/containers/scroll.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/image/image.hpp>
#include <zub_pieces/leaves/button.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/leaves/progress.hpp>
#include <zub_pieces/shapes/shape.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zubapp/res.hpp>

#include <zub_core/element_id/element_id.hpp>

#include "chrome/icons.hpp"
#include "chrome/pages.hpp"

namespace zubapp::chrome {

namespace detail {

std::shared_ptr<const std::vector<std::uint8_t>>
preview_crop(const std::shared_ptr<const std::vector<std::uint8_t>>& bytes, double aspect)
{
    namespace images = zub_toolkit_gtk::images;
    if (!bytes || !(aspect > 0))
        return bytes;
    auto decoded = images::decode(*bytes);
    if (decoded.is_error())
        return bytes;
    const images::Pixels& pixels = decoded.value().pixels;
    std::uint32_t width = pixels.width;
    std::uint32_t height = pixels.height;
    if (width == 0 || height == 0)
        return bytes;
    // Of a page wider than the card its leading part, of a taller one its top.
    if (static_cast<double>(width) / height > aspect)
        width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(height * aspect)));
    else
        height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(width / aspect)));
    if (width == pixels.width && height == pixels.height)
        return bytes;
    images::PixelView top { width, height, pixels.stride(), pixels.data.data() };
    auto encoded = images::encode(top, zub_spec::ImageFormat::Png, std::nullopt);
    if (encoded.is_error())
        return bytes;
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(encoded.value()));
}

} // namespace detail

namespace {

namespace deco = zub_pieces::decorators;
namespace leaves = zub_pieces::leaves;
namespace structure = zub_pieces::structure;
using browser::TabKey;
using zub_core::build::AnyPiece;
using zub_geometry::Color;
using zub_pieces::containers::column;
using zub_pieces::containers::row;
using zub_spec::SystemColor;

constexpr double GAP = 16;
constexpr double RING = 3;
constexpr double CORNER = 12;

struct GridKey {
    std::vector<TabKey> ids;
    std::size_t columns = 4;
    bool operator==(const GridKey&) const = default;
};

struct PreviewKey {
    std::optional<browser::Icon> thumbnail;
    bool page = false;
    bool operator==(const PreviewKey&) const = default;
};

leaves::Button borderless(leaves::Button button)
{
    return std::move(button).style(zub_spec::props::ButtonStyleSpec { zub_spec::props::ButtonStyleSpec::Kind::Borderless, {} });
}

// Tracked: the tab's key once the tab is built.
std::optional<TabKey> built_key(const browser::Browser& browser, TabKey id)
{
    return browser.tab(id) ? std::optional<TabKey>(id) : std::nullopt;
}

// The preview's width to its height, as the card's area has it.
constexpr double PREVIEW_ASPECT = 0.78;

AnyPiece preview(const browser::Tab& tab)
{
    auto key = [tab] {
        if (!detail::alive(tab))
            return std::optional<PreviewKey>();
        return std::optional<PreviewKey>(PreviewKey { tab.thumbnail.get(), tab.has_page() });
    };
    return AnyPiece::make(structure::keyed(std::move(key), [tab](const PreviewKey& k) {
        if (k.page && k.thumbnail)
            return deco::Decorated(
                       zub_pieces::image::image(zub_spec::ImageSource { zub_spec::ImageSource::Encoded {
                                                    detail::preview_crop(k.thumbnail->bytes, PREVIEW_ASPECT) } })
                           .fit(zub_pieces::image::ImageFit::Fill))
                .grow(deco::GrowAxis::Both)
                .any();
        if (k.page)
            return deco::Decorated(site_icon([tab] { return detail::alive(tab) ? tab.url_tracked() : std::string(); }, 56))
                .aligned(zub_pieces::containers::Alignment::Center)
                .grow(deco::GrowAxis::Both)
                .any();
        return deco::Decorated(detail::page_glyph(tab.is_private, 40)).aligned(zub_pieces::containers::Alignment::Center).grow(deco::GrowAxis::Both).any();
    }));
}

// What a tab not built yet shows: the site's icon for a page, as a built tab
// without a thumbnail shows it, else the page glyph.
AnyPiece record_preview(const std::string& address, bool is_private)
{
    if (browser::is_real_address(address))
        return deco::Decorated(site_icon([address] { return address; }, 56))
            .aligned(zub_pieces::containers::Alignment::Center)
            .grow(deco::GrowAxis::Both)
            .any();
    return deco::Decorated(detail::page_glyph(is_private, 40))
        .aligned(zub_pieces::containers::Alignment::Center)
        .grow(deco::GrowAxis::Both)
        .any();
}

AnyPiece grid(const browser::Browser& browser, const GridKey& key)
{
    std::vector<AnyPiece> rows;
    for (std::size_t at = 0; at < key.ids.size(); at += key.columns) {
        std::vector<AnyPiece> cells;
        std::size_t end = std::min(key.ids.size(), at + key.columns);
        for (std::size_t i = at; i < end; ++i) {
            TabKey id = key.ids[i];
            // A tab's card is made anew once the tab is built, from the tab.
            cells.push_back(AnyPiece::make(structure::keyed(
                [browser, id] {
                    return std::optional<std::pair<TabKey, bool>>({ id, built_key(browser, id).has_value() });
                },
                [browser](const std::pair<TabKey, bool>& k) { return tab_card(browser, k.first); })));
        }
        // A short row keeps the columns of the full ones.
        for (std::size_t i = end - at; i < key.columns; ++i)
            cells.push_back(deco::Decorated(leaves::spacer()).grow(deco::GrowAxis::Horizontal).any());
        rows.push_back(AnyPiece::make(row(std::move(cells)).spacing(GAP).align(zub_pieces::containers::CrossAlignment::Start)));
    }
    return deco::Decorated(column(std::move(rows)).spacing(GAP)).padding(GAP).grow(deco::GrowAxis::Horizontal).any();
}

} // namespace

namespace {

// A card: `preview` fills its upper part, `icon` and `label` its title row.
AnyPiece card_of(const browser::Browser& browser, TabKey id, AnyPiece preview_piece, AnyPiece icon,
                 zub_pieces::sources::TextSource label)
{
    auto close = deco::Decorated(zub_pieces::image::vector(zub_spec::resource::VectorName("close")).tint(Color::rgba(1, 1, 1, 1)))
                     .frame(14.0, 14.0)
                     .padding(6)
                     .on_tap([browser, id] { browser.close(id); })
                     .a11y([](deco::A11yBuilder a) {
                         return std::move(a).role(zub_spec::Role::of(zub_spec::Role::Kind::Button)).label(res::str::close_tab());
                     })
                     .background(Color::rgba(0, 0, 0, 0.45))
                     .corner_radius(13)
                     .padding(6)
                     .id(ZUB_ELEMENT_ID_KEYED("card_close", id));
    // The ring and the border are drawn over the preview, filling it; as
    // decorations they take no clicks, so the close button and the card under
    // them keep theirs.
    // The border follows the appearance, as the card's background does.
    auto border = zub_pieces::canvas::Reactive<Color>::computed(
        [] { return zub_core::dark_mode() ? Color::rgba(1, 1, 1, 0.15) : Color::rgba(0, 0, 0, 0.10); });
    auto outline = [](zub_pieces::canvas::Reactive<Color> color, double width) {
        auto shape = zub_pieces::shapes::shape(zub_pieces::shapes::ShapeKind {
                                                   zub_pieces::shapes::ShapeKind::RoundedRectangle { false, CORNER } })
                         .stroke(std::move(color), zub_pieces::canvas::Reactive<double>(width));
        // Decoration only: nothing to read, and clicks go through to the card and its close button.
        return deco::Decorated(std::move(shape)).a11y([](deco::A11yBuilder a) { return std::move(a).hidden(); }).any();
    };
    auto selected = [browser, id] { return browser.tabs.selected.get() == id; };
    auto ring = structure::when(std::move(selected), [outline] {
        return outline(
            zub_pieces::canvas::Reactive<Color>::computed([] { return zub_core::system_color(SystemColor::Accent); }),
            RING);
    });
    auto area = deco::Decorated(std::move(preview_piece))
                    .aspect_ratio(0.78)
                    .grow(deco::GrowAxis::Horizontal)
                    .background([] { return zub_core::system_color(SystemColor::WindowBackground); })
                    .corner_radius(CORNER)
                    .overlay_aligned(std::move(close), deco::Alignment::TopTrailing)
                    .overlay_aligned(std::move(ring), deco::Alignment::Center)
                    .overlay_aligned(outline(std::move(border), 0.5), deco::Alignment::Center);

    auto text
        = leaves::label(std::move(label)).font(zub_spec::TextFontKind { zub_spec::TextFontKind::Style::Footnote });
    auto title = row(leaves::spacer(), std::move(icon), std::move(text), leaves::spacer()).spacing(5);
    // The growth is the outermost wrapper, where the row sees it.
    auto card = deco::Decorated(column(std::move(area), std::move(title)).spacing(6).align(zub_pieces::containers::CrossAlignment::Center))
        .on_tap([browser, id] {
            if (browser.tabs.contains(id))
                browser.tabs.select(id);
            browser.overview.set(false);
        })
        .context_menu([browser, id] { return tab_menu(browser, id); })
        .id(ZUB_ELEMENT_ID_KEYED("tab_card", id));
    return deco::Decorated(std::move(card)).grow(deco::GrowAxis::Horizontal).any();
}

} // namespace

AnyPiece tab_card(browser::Browser browser, TabKey id)
{
    if (auto found = zub_reactive::untrack([&] { return browser.tab(id); })) {
        browser::Tab tab = *found;
        return card_of(browser, id, preview(tab), tab_icon(tab, 14),
                       zub_pieces::sources::TextSource::dynamic([tab] { return detail::label_of(tab); }));
    }
    // A tab not built yet shows its record, which does not change.
    auto record = zub_reactive::untrack([&] { return browser.seed(id); });
    if (!record)
        return deco::Decorated(leaves::spacer()).width(0.0).any();
    return card_of(browser, id, record_preview(record->url, record->is_private),
                   detail::record_icon(record->url, record->is_private, 14),
                   zub_pieces::sources::TextSource::fixed(zub_reactive::untrack([&] { return browser.label(id); })));
}

AnyPiece overview_page(browser::Browser browser)
{
    auto key = [browser] { return std::optional<GridKey>(GridKey { browser.tabs.tabs.get(), compact() ? std::size_t { 2 } : std::size_t { 4 } }); };
    auto cards = structure::keyed(std::move(key), [browser](const GridKey& k) { return grid(browser, k); });
    auto area = deco::Decorated(zub_pieces::containers::scroll(AnyPiece::make(std::move(cards)))).grow(deco::GrowAxis::Both).id(ZUB_ELEMENT_ID("tab_grid"));

    auto new_tab = deco::Decorated(borderless(leaves::button(res::str::new_tab())
                                                  .icon(zub_spec::Symbol::Add)
                                                  .icon_only()
                                                  .action([browser] { browser.new_tab(browser::Privacy::Normal); })))
                       .context_menu([browser] {
                           std::vector<MenuEntry> m;
                           m.push_back(zub_pieces::menus::menu_entry(res::str::new_private_tab()).action([browser] {
                               browser.new_tab(browser::Privacy::Private);
                           }));
                           m.push_back(zub_pieces::menus::menu_entry(res::str::reopen_closed_tab())
                                           .enabled([browser] { return browser.closed_count.get() > 0; })
                                           .action([browser] { browser.reopen_closed(); }));
                           return m;
                       })
                       .id(ZUB_ELEMENT_ID("overview_new"));
    auto count = deco::Decorated(leaves::label([browser] { return res::str::tab_count(static_cast<std::int64_t>(browser.tabs.tabs.get().size())).format(); })
                                     .font(zub_spec::TextFontKind { zub_spec::TextFontKind::Style::Headline }))
                     .grow(deco::GrowAxis::Horizontal)
                     .id(ZUB_ELEMENT_ID("tab_count"));
    auto done = deco::Decorated(borderless(leaves::button(res::str::done()).action([browser] { browser.overview.set(false); })))
                    .id(ZUB_ELEMENT_ID("overview_done"));
    auto bar = deco::Decorated(row(std::move(new_tab), std::move(count), std::move(done)).align(zub_pieces::containers::CrossAlignment::Center))
                   .padding(zub_geometry::Insets { 8, 16, 8, 16 })
                   .grow(deco::GrowAxis::Horizontal)
                   .background([] { return zub_core::system_color(SystemColor::ControlBackground); });
    return deco::Decorated(column(std::move(area), std::move(bar))).grow(deco::GrowAxis::Both).id(ZUB_ELEMENT_ID("overview")).any();
}

} // namespace zubapp::chrome

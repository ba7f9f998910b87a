// What a tab shows while it has no page: for a private tab the explainer,
// then the favourites, then the sites visited most, each a tile that loads
// its address in this tab.

#include <zubapp/library_pages.hpp>

#include <velto_model/address.hpp>
#include <velto_model/complete.hpp>
#include <velto_model/title.hpp>
#include <zub_core/system/system.hpp>
#include <zub_pieces/containers/scroll.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/image/image.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/menus/menus.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_pieces/structure/items.hpp>
#include <zubapp/chrome.hpp>
#include <zubapp/clock.hpp>
#include <zubapp/res.hpp>
#include <zubapp/settings.hpp>

#include "lib/text.hpp"
#include "library/pane_pieces.hpp"
#include "library/snapshot.hpp"

#include <zub_core/element_id/element_id.hpp>

namespace zubapp::library {

namespace {

namespace deco = zub_pieces::decorators;
namespace leaves = zub_pieces::leaves;
namespace structure = zub_pieces::structure;
using zub_geometry::Insets;
using zub_pieces::containers::column;
using zub_pieces::containers::CrossAlignment;
using zub_pieces::containers::row;
using zub_pieces::menus::menu_entry;
using Style = zub_spec::TextFontKind::Style;

constexpr double TILE_WIDTH = 80;
constexpr double TITLE_WIDTH = 76;
constexpr double ICON_SIDE = 60;
constexpr double GRID_SPACING = 16;
constexpr double CONTENT_MAX_WIDTH = 860;
constexpr Insets HEADING_PADDING { 0, 4, 8, 4 };

AnyPiece heading(zub_localization_ui::LocalizedText text)
{
    return deco::Decorated(leaves::label(std::move(text)).font(zub_spec::TextFontKind { Style::Title3 }).weight(zub_spec::FontWeight::Bold))
        .padding(HEADING_PADDING)
        .any();
}

AnyPiece private_panel()
{
    auto symbol = deco::Decorated(zub_pieces::image::vector(zub_spec::resource::VectorName("incognito")).tint(chrome::CHROME_GREY)).frame(28.0, 28.0);
    auto text = leaves::label(res::str::private_explainer()).font(zub_spec::TextFontKind { Style::Body }).secondary().wraps(true);
    auto line = row(std::move(symbol), std::move(text)).spacing(8).align(CrossAlignment::Center);
    return deco::Decorated(deco::Decorated(std::move(line)).padding(12.0).padding(12.0))
        .surface(deco::SurfaceStyle::SectionCard, 10)
        .id(ZUB_ELEMENT_ID("private_explainer"))
        .any();
}

// Loads the address in the page's own tab as if typed.
void open_here(const browser::Tab& tab, const std::string& address)
{
    tab.typed.set(true);
    tab.load(address);
}

AnyPiece favorite_tile(browser::Browser browser, browser::Tab tab, structure::ItemSlot<store::Bookmark, std::uint64_t> slot)
{
    auto item = slot.item;
    auto tile = start_tile([item] { return item.get().url; }, [item] {
        auto b = item.get();
        return shown_title(b.title, b.url);
    }, [tab, item] { open_here(tab, item.get_untracked().url); });
    auto menu = [browser, tab, item] {
        store::Bookmark b = item.get_untracked();
        std::vector<zub_pieces::menus::MenuEntry> entries;
        entries.push_back(menu_entry(res::str::open_in_new_tab()).action([browser, tab, url = b.url] {
            browser.open_seed(browser::Seed { .url = url, .is_private = tab.is_private }, browser::Selection::Selected,
                              std::nullopt);
        }));
        entries.push_back(menu_entry(res::str::remove_bookmark()).action([id = b.id] { remove_bookmark(id); }));
        return entries;
    };
    std::uint64_t id = slot.key.get_untracked();
    return deco::Decorated(std::move(tile)).context_menu(std::move(menu)).id(ZUB_ELEMENT_ID_KEYED("favorite", id)).any();
}

AnyPiece frequent_tile(browser::Tab tab, structure::ItemSlot<store::Candidate, std::string> slot)
{
    auto item = slot.item;
    auto tile = start_tile([item] { return item.get().url; }, [item] {
        auto c = item.get();
        return shown_title(c.title, c.url);
    }, [tab, item] { open_here(tab, item.get_untracked().url); });
    return deco::Decorated(std::move(tile)).id(ZUB_ELEMENT_ID_KEYED("frequent", slot.key.get_untracked())).any();
}

template <class Each>
AnyPiece grid(Each tiles)
{
    // A title on two lines makes its tile taller: the icons of a row line up by the tiles' tops.
    return AnyPiece::make(row(std::move(tiles)).spacing(GRID_SPACING).flow(GRID_SPACING).align(CrossAlignment::Start));
}

} // namespace

std::string shown_title(std::string_view title, std::string_view url)
{
    if (!text::is_blank(title))
        return velto_model::title::shown(title);
    return velto_model::address::display(url, velto_model::address::DisplayForm::Short);
}

std::vector<store::Candidate> frequent_sites(const std::vector<store::Candidate>& recent_pages, bool is_private, std::int64_t now)
{
    if (!settings::SHOW_FREQUENT.signal().get() || is_private)
        return {};
    return velto_model::complete::top_sites(recent_pages, now, FREQUENT_SITES);
}

zub_reactive::Signal<std::vector<store::Candidate>> recent()
{
    auto target = zub_reactive::Signal<std::vector<store::Candidate>>::create({});
    detail::snapshot_into(target, [] { return version(); }, [](std::uint64_t) -> store::Job<std::vector<store::Candidate>> {
        return [](store::ModelContainer& c) { return store::recent_candidates(c, RECENT_PAGES); };
    });
    return target;
}

AnyPiece start_tile(TextFn icon_url, TextFn title, zub_base::SharedFunction<void()> on_tap)
{
    auto label = deco::Decorated(leaves::label(std::move(title))
                                     .font(zub_spec::TextFontKind { Style::Caption1 })
                                     .alignment(leaves::TextAlignment::Center)
                                     .wraps(true)
                                     .lines(2))
                     .width(TITLE_WIDTH);
    auto tile = column(chrome::site_icon(std::move(icon_url), ICON_SIDE), std::move(label)).spacing(6).align(CrossAlignment::Center);
    // The tap belongs to the tile's outer node, which callers name and give a menu.
    return deco::Decorated(detail::with_view(deco::Decorated(std::move(tile)).width(TILE_WIDTH).any())).on_tap([on_tap] { on_tap(); }).any();
}

AnyPiece start_page(browser::Browser browser, browser::Tab tab)
{
    // The favourites and the most visited sites.
    auto favorites = bookmarks();
    auto recent_pages = recent();
    bool is_private = tab.is_private;
    auto frequent = [recent_pages, is_private] { return frequent_sites(recent_pages.get(), is_private, clock::now_ms()); };

    // The private-window panel and the favourites' empty state.
    auto explainer = structure::when([is_private] { return is_private; }, [] { return private_panel(); });
    auto empty = structure::when([favorites] { return favorites.with([](const auto& all) { return all.empty(); }); }, [] {
        return deco::Decorated(leaves::label(res::str::favorites_empty()).font(zub_spec::TextFontKind { Style::Body }).secondary().wraps(true))
            .padding(HEADING_PADDING)
            .id(ZUB_ELEMENT_ID("favorites_empty"));
    });
    auto favorite_grid = grid(structure::each(structure::items([favorites] { return favorites.get(); }, [](const store::Bookmark& b) { return b.id; }),
                                              [browser, tab](structure::ItemSlot<store::Bookmark, std::uint64_t> slot) {
                                                  return favorite_tile(browser, tab, slot);
                                              }));
    auto frequent_section = structure::when([frequent] { return !frequent().empty(); }, [frequent, tab] {
        auto tiles = grid(structure::each(structure::items([frequent] { return frequent(); }, [](const store::Candidate& c) { return c.url; }),
                                          [tab](structure::ItemSlot<store::Candidate, std::string> slot) { return frequent_tile(tab, slot); }));
        return column(heading(res::str::frequently_visited()), std::move(tiles)).spacing(8).align(CrossAlignment::Start);
    });

    // The sections, one under another.
    auto content = deco::Decorated(column(std::move(explainer), heading(res::str::favorites()), std::move(empty), std::move(favorite_grid),
                                          std::move(frequent_section))
                                       .spacing(12)
                                       .align(CrossAlignment::Start))
                       .padding(16.0)
                       .grow(deco::GrowAxis::Horizontal)
                       .max_width(CONTENT_MAX_WIDTH)
                       .aligned(zub_pieces::containers::Alignment::Top)
                       .grow(deco::GrowAxis::Horizontal);

    // Scrolled, over the window's background.
    return deco::Decorated(zub_pieces::containers::scroll(std::move(content)))
        .background([] { return zub_core::system_color(zub_spec::SystemColor::WindowBackground); })
        .id(ZUB_ELEMENT_ID_KEYED("start_page", tab.id))
        .any();
}

} // namespace zubapp::library

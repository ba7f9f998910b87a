// The chrome of a narrow window: the pill-shaped address bar, the five-button
// toolbar and the mini bar, in a top slot and a bottom slot around the page.
// The slots are keyed pieces over the window's controllers: what the user
// holds (the typed text, the suggestions, the find query, the tab) lives in
// the Browser, so building a slot anew loses nothing.

#include <zubapp/chrome.hpp>

#include <tuple>
#include <utility>

#include <velto_model/address.hpp>
#include <zub_core/ambient/ambient.hpp>
#include <zub_core/anim/anim.hpp>
#include <zub_core/system/system.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/image/image.hpp>
#include <zub_pieces/leaves/button.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/leaves/progress.hpp>
#include <zub_pieces/menus/menu_button.hpp>
#include <zub_pieces/shapes/shape.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/scope.hpp>
#include <zubapp/library.hpp>
#include <zubapp/res.hpp>
#include <zubapp/settings.hpp>

#include <zub_core/element_id/element_id.hpp>

#include "chrome/address_parts.hpp"
#include "chrome/history_buttons.hpp"
#include "chrome/pages.hpp"

namespace zubapp::chrome {

namespace {

namespace deco = zub_pieces::decorators;
namespace leaves = zub_pieces::leaves;
namespace structure = zub_pieces::structure;
using browser::Browser;
using zub_core::build::AnyPiece;
using zub_core::element_id::ElementId;
using zub_pieces::containers::CrossAlignment;
using zub_spec::Symbol;
using zub_spec::resource::VectorName;
using detail::BORDERLESS;

bool editing(const Browser& browser) { return browser.omnibox.editing.get(); }

// Tracked: the bars show collapsed; never while the address is edited.
bool collapsed(const Browser& browser) { return browser.bars_hidden.get() && !editing(browser); }

bool has_page(const Browser& browser)
{
    auto cur = browser.current();
    return cur && cur->has_page();
}

AnyPiece empty(double height) { return deco::Decorated(leaves::spacer()).height(height).any(); }

// ---- The pill

// The site at rest, or the search prompt greyed on a tab without a page.
AnyPiece resting_label(const Browser& browser)
{
    return AnyPiece::make(leaves::label([browser] {
               std::string site = resting_site(browser);
               if (!site.empty())
                   return site;
               return res::str::address_placeholder(settings::engine_name(settings::engine())).format();
           })
        .font(zub_spec::TextFontKind { zub_spec::TextFontKind::Style::Body })
        .wraps(false)
        .color([browser] {
            return zub_core::system_color(has_page(browser) ? zub_spec::SystemColor::Label : zub_spec::SystemColor::SecondaryLabel);
        }));
}

AnyPiece resting_display(const Browser& browser)
{
    auto lock = structure::when([browser] { return detail::secure_page(browser); }, [] {
        return deco::Decorated(zub_pieces::image::vector(VectorName("lock")).tint(CHROME_GREY))
            .frame(12.0, 12.0)
            .a11y([](deco::A11yBuilder a) { return std::move(a).label(res::str::secure_connection()); })
            .id(ZUB_ELEMENT_ID("address_lock"));
    });
    auto content = zub_pieces::containers::row(leaves::spacer(), std::move(lock), resting_label(browser), leaves::spacer())
                       .spacing(4)
                       .align(CrossAlignment::Center);
    // Opaque, so the field beneath stays out of sight; a tap starts editing,
    // which hands the field the keyboard focus.
    auto display = deco::Decorated(std::move(content))
                       .background([] { return pill_color(); })
                       .on_tap([browser] { browser.omnibox.editing.set(true); })
                       .grow(deco::GrowAxis::Both);
    return deco::Decorated(std::move(display)).id(ZUB_ELEMENT_ID("address_resting")).grow(deco::GrowAxis::Both).any();
}

AnyPiece page_menu_button(const Browser& browser)
{
    return deco::Decorated(zub_pieces::menus::menu_button(res::str::page_menu(), [browser] { return page_menu(browser); })
                               .icon(Symbol::More)
                               .style(BORDERLESS)
                               .icon_only()
                               .enabled([browser] { return has_page(browser); }))
        .id(ZUB_ELEMENT_ID("page_menu"))
        .any();
}

AnyPiece pill(const Browser& browser)
{
    auto menu = structure::when([browser] { return !editing(browser); }, [browser] { return page_menu_button(browser); });
    auto field = deco::Decorated(zub_pieces::containers::zstack(
                                     address_input(browser),
                                     structure::when([browser] { return !editing(browser); }, [browser] { return resting_display(browser); })))
                     .grow(deco::GrowAxis::Horizontal);
    auto content = zub_pieces::containers::row(std::move(menu), std::move(field), detail::trailing_control(browser))
                       .spacing(4)
                       .align(CrossAlignment::Center);
    // The outline's colour is taken once, when the bar is built. It lies
    // beneath the controls, since a surface drawn over them would take their
    // clicks.
    auto outline = deco::Decorated(zub_pieces::shapes::shape(zub_pieces::shapes::ShapeKind { zub_pieces::shapes::ShapeKind::RoundedRectangle { false, 12 } })
                                       .stroke(zub_pieces::canvas::Reactive<zub_geometry::Color>(tone(0.08, 0.10)),
                                               zub_pieces::canvas::Reactive<double>(0.5)))
                       .grow(deco::GrowAxis::Both);
    auto padded = deco::Decorated(std::move(content)).padding(zub_geometry::Insets { 0, 6, 0, 10 }).grow(deco::GrowAxis::Both);
    auto line = deco::Decorated(progress_line(browser)).padding(zub_geometry::Insets { 0, 14, 0, 14 });
    return deco::Decorated(zub_pieces::containers::zstack(std::move(outline), std::move(padded)))
        .height(44.0)
        .background([] { return pill_color(); })
        .corner_radius(12)
        .overlay_aligned(std::move(line), deco::Alignment::Bottom)
        .grow(deco::GrowAxis::Horizontal)
        .id(ZUB_ELEMENT_ID("address_bar"))
        .any();
}

// ---- The toolbar

AnyPiece toolbar_button(leaves::Button button, ElementId id, std::optional<zub_pieces::decorators::ContextMenuContent> menu = std::nullopt)
{
    auto decorated = deco::Decorated(std::move(button).style(BORDERLESS).icon_only());
    // The menu goes inside, so that the five still share the row's width.
    if (menu)
        return deco::Decorated(std::move(decorated).context_menu(std::move(*menu))).grow(deco::GrowAxis::Horizontal).id(std::move(id)).any();
    return std::move(decorated).grow(deco::GrowAxis::Horizontal).id(std::move(id)).any();
}

std::vector<MenuEntry> library_menu(const Browser& browser)
{
    using zub_pieces::menus::menu_entry;
    std::vector<MenuEntry> m;
    m.push_back(menu_entry(res::str::add_bookmark()).action([browser] { bookmark_current(browser); }));
    m.push_back(menu_entry(res::str::history()).action([browser] { browser.library_pane.set(library::Pane::History); }));
    m.push_back(menu_entry(res::str::find_on_page()).action([browser] { open_find(browser); }));
    m.push_back(menu_entry(res::str::settings()).action([] { open_settings(); }));
    return m;
}

} // namespace

namespace detail {

namespace {

// The window whose scope a piece was built in: what runs later (an effect, a
// switch) reads that window's class, not the focused or the first window's.
struct OwnWindow {
    zub_core::tree::RNode root;
};

} // namespace

void own_window()
{
    if (auto window = zub_core::windows::current_window())
        zub_reactive::Scope::current().provide(OwnWindow { window->root() });
}

} // namespace detail

bool compact()
{
    std::optional<zub_core::tree::RNode> root;
    if (auto own = zub_reactive::Scope::current().use_context<detail::OwnWindow>())
        root = own->root;
    else if (auto window = zub_core::windows::current_window())
        root = window->root();
    auto size = root ? zub_core::ambient::window_size_class(*root) : zub_core::ambient::size_class();
    return size && size->width == zub_spec::WidthClass::Compact;
}

std::string resting_site(const Browser& browser)
{
    auto cur = browser.current();
    if (!cur || !cur->has_page())
        return {};
    return velto_model::address::display(cur->url_tracked(), velto_model::address::DisplayForm::Short);
}

zub_pieces::decorators::ContextMenuContent bar_button(zub_base::SharedFunction<std::vector<MenuEntry>()> menu)
{
    return zub_pieces::decorators::ContextMenuContent::into_context_menu(std::move(menu));
}

AnyPiece pill_bar(Browser browser)
{
    auto cancel = structure::when([browser] { return editing(browser); }, [browser] {
        return deco::Decorated(leaves::button(res::str::cancel()).style(BORDERLESS).action([browser] { browser.omnibox.end_editing(browser); }))
            .id(ZUB_ELEMENT_ID("address_cancel"));
    });
    auto bar = zub_pieces::containers::row(pill(browser), std::move(cancel)).spacing(10).align(CrossAlignment::Center);
    return deco::Decorated(std::move(bar))
        .padding(zub_geometry::Insets { 8, 20, 6, 20 })
        .background([] { return bar_color(); })
        .grow(deco::GrowAxis::Horizontal)
        .any();
}

AnyPiece mini_bar(Browser browser)
{
    auto label = leaves::label([browser] { return resting_site(browser); })
                     .font(zub_spec::TextFontKind { zub_spec::TextFontKind::Style::Caption1 })
                     .wraps(false);
    return deco::Decorated(deco::Decorated(std::move(label)).aligned(zub_pieces::containers::Alignment::Center))
        .padding(zub_geometry::Insets { 6, 16, 4, 16 })
        .grow(deco::GrowAxis::Horizontal)
        .background([] { return bar_color(); })
        .on_tap([browser] {
            zub_core::anim::with_animation(zub_spec::AnimSpec { zub_spec::Curve { zub_spec::curve::EaseOut {} }, 220, 0 },
                                           [&] { browser.bars_hidden.set(false); });
            zub_reactive::flush_sync();
        })
        .a11y([](deco::A11yBuilder a) { return std::move(a).role(zub_spec::Role::of(zub_spec::Role::Kind::Button)).label(res::str::show_toolbar()); })
        .id(ZUB_ELEMENT_ID("mini_bar"))
        .any();
}

AnyPiece bottom_toolbar(Browser browser)
{
    auto back = toolbar_button(back_button(browser), ZUB_ELEMENT_ID("back"));
    auto forward = toolbar_button(forward_button(browser), ZUB_ELEMENT_ID("forward"));
    auto share = toolbar_button(leaves::button(res::str::share())
                                    .icon(Symbol::Share)
                                    .enabled([browser] { return has_page(browser); })
                                    .action([browser] { share_current(browser); }),
                                ZUB_ELEMENT_ID("share"), bar_button([browser] { return page_menu(browser); }));
    auto library = toolbar_button(leaves::button(res::str::show_library())
                                      .image(VectorName { "bookmarks" })
                                      .action([browser] { browser.library_pane.set(library::Pane::Bookmarks); }),
                                  ZUB_ELEMENT_ID("library"), bar_button([browser] { return library_menu(browser); }));
    auto tabs = toolbar_button(leaves::button(res::str::show_all_tabs()).image(VectorName { "tabs" }).action([browser] { browser.show_overview(); }),
                               ZUB_ELEMENT_ID("tabs_button"), bar_button([browser] { return tabs_menu(browser); }));
    auto bar = zub_pieces::containers::row(std::move(back), std::move(forward), std::move(share), std::move(library), std::move(tabs))
                   .align(CrossAlignment::Center);
    return deco::Decorated(std::move(bar))
        .padding(zub_geometry::Insets { 0, 8, 2, 8 })
        .height(44.0)
        .grow(deco::GrowAxis::Horizontal)
        .background([] { return bar_color(); })
        .any();
}

AnyPiece phone_top(Browser browser)
{
    auto slot = structure::switch_on([browser] { return collapsed(browser); }, [browser](bool is_collapsed) {
        return is_collapsed ? mini_bar(browser) : pill_bar(browser);
    });
    return deco::Decorated(zub_pieces::containers::column(std::move(slot))).grow(deco::GrowAxis::Horizontal).id(ZUB_ELEMENT_ID("top_bar")).any();
}

AnyPiece phone_bottom(Browser browser)
{
    auto key = [browser] { return std::pair<bool, bool>(collapsed(browser), address_on_top()); };
    auto slot = structure::switch_on(key, [browser](std::pair<bool, bool> k) {
        auto [is_collapsed, on_top] = k;
        if (is_collapsed)
            return on_top ? empty(0) : mini_bar(browser);
        if (on_top)
            return bottom_toolbar(browser);
        // Editing leaves the pill alone, with its Cancel.
        return AnyPiece::make(zub_pieces::containers::column(
            pill_bar(browser), structure::when([browser] { return !editing(browser); }, [browser] { return bottom_toolbar(browser); })));
    });
    auto bar = deco::Decorated(zub_pieces::containers::column(std::move(slot))).grow(deco::GrowAxis::Horizontal).background([] { return bar_color(); });
    return deco::Decorated(std::move(bar)).id(ZUB_ELEMENT_ID("bottom_bar")).any();
}

} // namespace zubapp::chrome

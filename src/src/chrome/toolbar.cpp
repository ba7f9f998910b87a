#include <zubapp/chrome.hpp>

#include <zub_core/system/system.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/leaves/button.hpp>
#include <zub_pieces/menus/menu_button.hpp>
#include <zubapp/library.hpp>
#include <zubapp/res.hpp>

#include <zub_core/element_id/element_id.hpp>

#include "chrome/history_buttons.hpp"

namespace zubapp::chrome {

namespace {

namespace deco = zub_pieces::decorators;
namespace leaves = zub_pieces::leaves;
using zub_core::build::AnyPiece;
using zub_core::build::BuildCx;
using zub_core::element_id::ElementId;
using zub_spec::Symbol;

// Borderless and icon only: the title is the tooltip and what assistive technology reads.
leaves::Button bar_button(leaves::Button button)
{
    return std::move(button).style(zub_spec::props::ButtonStyleSpec { zub_spec::props::ButtonStyleSpec::Kind::Borderless, {} }).icon_only();
}

AnyPiece with_id(leaves::Button button, ElementId id) { return AnyPiece::make(deco::Decorated(bar_button(std::move(button))).id(std::move(id))); }

AnyPiece build_toolbar(const browser::Browser& browser)
{
    // Only read, to tell whether the current page is bookmarked.
    auto marks = library::bookmarks();
    auto bookmarked = [browser, marks] {
        auto cur = browser.current();
        return cur && library::is_bookmarked(marks, cur->url_tracked());
    };
    auto has_page = [browser] {
        auto cur = browser.current();
        return cur && cur->has_page();
    };

    auto back = with_id(back_button(browser), ZUB_ELEMENT_ID("back"));
    auto forward = with_id(forward_button(browser), ZUB_ELEMENT_ID("forward"));
    auto home = with_id(leaves::button(res::str::home()).icon(Symbol::Home).action([browser] { browser.go_home(); }), ZUB_ELEMENT_ID("home"));
    // The capsule takes the width the buttons leave, up to its limit, centred in it.
    auto capsule = AnyPiece::make(deco::Decorated(deco::Decorated(address_field(browser)).grow(deco::GrowAxis::Horizontal).max_width(ADDRESS_MAX_WIDTH))
                                      .aligned(zub_pieces::containers::Alignment::Center)
                                      .grow(deco::GrowAxis::Horizontal));
    auto bookmark = with_id(leaves::button(zub_pieces::sources::TextSource::dynamic([bookmarked] {
                                return (bookmarked() ? res::str::remove_bookmark() : res::str::add_bookmark()).format();
                            }))
                                .icon([bookmarked] { return bookmarked() ? Symbol::Star : Symbol::Bookmark; })
                                .enabled(has_page)
                                .action([browser] { bookmark_current(browser); }),
                            ZUB_ELEMENT_ID("bookmark"));
    auto share = with_id(leaves::button(res::str::share())
                             .icon(Symbol::Share)
                             .enabled([browser] { return can_share(browser); })
                             .action([browser] { share_current(browser); }),
                         ZUB_ELEMENT_ID("share"));
    auto library = with_id(leaves::button(res::str::show_library())
                               .image(zub_spec::resource::VectorName { "bookmarks" })
                               .action([browser] { browser.library_pane.set(library::Pane::Bookmarks); }),
                           ZUB_ELEMENT_ID("library"));
    // New tabs start editing their address.
    auto tab_new = with_id(leaves::button(res::str::new_tab()).icon(Symbol::Add).action([browser] {
        browser.new_tab(browser::Privacy::Normal);
    }),
                           ZUB_ELEMENT_ID("tab_new"));
    auto tabs = with_id(leaves::button(res::str::show_all_tabs())
                            .image(zub_spec::resource::VectorName { "tabs" })
                            .action([browser] { browser.show_overview(); }),
                        ZUB_ELEMENT_ID("tabs_button"));
    // Drawn like the others; its menu is asked anew at every opening.
    auto more = AnyPiece::make(deco::Decorated(zub_pieces::menus::menu_button(res::str::more(), [browser] { return page_menu(browser); })
                                                   .icon(Symbol::More)
                                                   .style(zub_spec::props::ButtonStyleSpec { zub_spec::props::ButtonStyleSpec::Kind::Borderless, {} })
                                                   .icon_only())
                                   .id(ZUB_ELEMENT_ID("more")));

    auto bar = zub_pieces::containers::row(std::move(back), std::move(forward), std::move(home), std::move(capsule), std::move(bookmark),
                                           std::move(share), std::move(library), std::move(tab_new), std::move(tabs), std::move(more))
                   .spacing(8);
    return AnyPiece::make(deco::Decorated(std::move(bar))
                              .padding(zub_geometry::Insets { 6, 10, 6, 10 })
                              .grow(deco::GrowAxis::Horizontal)
                              .background([] { return zub_core::system_color(zub_spec::SystemColor::WindowBackground); })
                              .id(ZUB_ELEMENT_ID("toolbar")));
}

} // namespace

leaves::Button back_button(const browser::Browser& browser)
{
    return leaves::button(res::str::back())
        .icon(Symbol::Back)
        .enabled([browser] {
            auto cur = browser.current();
            return cur && cur->can_go_back();
        })
        .action([browser] {
            if (auto cur = browser.current_untracked())
                cur->go_back();
        });
}

leaves::Button forward_button(const browser::Browser& browser)
{
    return leaves::button(res::str::forward())
        .icon(Symbol::Forward)
        .enabled([browser] {
            auto cur = browser.current();
            return cur && cur->can_go_forward();
        })
        .action([browser] {
            if (auto cur = browser.current_untracked())
                cur->go_forward();
        });
}

AnyPiece toolbar(browser::Browser browser)
{
    // Built where it is mounted, so that the bookmark list belongs to the bar's scope.
    return AnyPiece(zub_core::build::PieceFn([browser](BuildCx& cx) { return zub_core::build::build(build_toolbar(browser), cx); }));
}

} // namespace zubapp::chrome

// The one-row chrome bar: home, the address capsule, and a group of New Tab,
// the tab count and More; while the address is edited, the capsule and a
// Cancel button. No window layout places it today.

#include <zubapp/chrome.hpp>

#include <zub_core/system/system.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/leaves/button.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/menus/menu_button.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zubapp/res.hpp>

#include <zub_core/element_id/element_id.hpp>

namespace zubapp::chrome {

namespace {

namespace deco = zub_pieces::decorators;
namespace leaves = zub_pieces::leaves;
namespace structure = zub_pieces::structure;
using zub_core::build::AnyPiece;
using zub_core::element_id::ElementId;
using zub_spec::Symbol;

AnyPiece bar_button(leaves::Button button, ElementId id)
{
    return deco::Decorated(std::move(button).style(zub_spec::props::ButtonStyleSpec { zub_spec::props::ButtonStyleSpec::Kind::Borderless, {} }).icon_only())
        .id(std::move(id))
        .any();
}

// The number of tabs in an outlined rounded square; a tap opens the overview.
AnyPiece tab_count_button(const browser::Browser& browser)
{
    auto count = leaves::label([browser] { return std::to_string(browser.tabs.tabs.get().size()); })
                     .font(zub_spec::TextFontKind { zub_spec::TextFontKind::Style::Caption1 });
    return deco::Decorated(deco::Decorated(std::move(count)).aligned(zub_pieces::containers::Alignment::Center).frame(22.0, 22.0))
        .on_tap([browser] { browser.show_overview(); })
        .context_menu([browser] { return tabs_menu(browser); })
        .a11y([](deco::A11yBuilder a) { return std::move(a).role(zub_spec::Role::of(zub_spec::Role::Kind::Button)).label(res::str::show_all_tabs()); })
        .background([] { return zub_core::system_color(zub_spec::SystemColor::ControlBackground); })
        .corner_radius(5)
        .padding(7)
        .id(ZUB_ELEMENT_ID("tabs_button"))
        .any();
}

} // namespace

AnyPiece chrome_bar(browser::Browser browser)
{
    auto editing = [browser] { return browser.omnibox.editing.get(); };
    auto home = structure::when([editing] { return !editing(); }, [browser] {
        return bar_button(leaves::button(res::str::home()).icon(Symbol::Home).action([browser] { browser.go_home(); }), ZUB_ELEMENT_ID("home"));
    });
    auto capsule = deco::Decorated(address_field(browser, Capsule::ChromeBar)).grow(deco::GrowAxis::Horizontal);
    auto group = structure::when(
        [editing] { return !editing(); },
        [browser] {
            auto more = deco::Decorated(
                            zub_pieces::menus::menu_button(res::str::more(), [browser] { return chrome_menu(browser); })
                                .icon(Symbol::More)
                                .style(zub_spec::props::ButtonStyleSpec {
                                    zub_spec::props::ButtonStyleSpec::Kind::Borderless, {} })
                                .icon_only())
                            .id(ZUB_ELEMENT_ID("more"));
            return AnyPiece::make(
                zub_pieces::containers::row(
                    bar_button(leaves::button(res::str::new_tab()).icon(Symbol::Add).action([browser] {
                        browser.new_tab(browser::Privacy::Normal);
                    }),
                               ZUB_ELEMENT_ID("new_tab_button")),
                    tab_count_button(browser), std::move(more))
                    .spacing(4)
                    .align(zub_pieces::containers::CrossAlignment::Center));
        });
    auto cancel = structure::when(editing, [browser] {
        return deco::Decorated(leaves::button(res::str::cancel())
                                   .style(zub_spec::props::ButtonStyleSpec { zub_spec::props::ButtonStyleSpec::Kind::Borderless, {} })
                                   .action([browser] { browser.omnibox.end_editing(browser); }))
            .id(ZUB_ELEMENT_ID("address_cancel"))
            .any();
    });
    auto bar = zub_pieces::containers::row(std::move(home), std::move(capsule), std::move(group), std::move(cancel))
                   .spacing(4)
                   .align(zub_pieces::containers::CrossAlignment::Center);
    // The row itself is the bar's height, not a shorter row centred in it.
    return deco::Decorated(deco::Decorated(std::move(bar)).height(56.0))
        .padding(zub_geometry::Insets { 0, 4, 0, 4 })
        .grow(deco::GrowAxis::Horizontal)
        .background([] { return zub_core::system_color(zub_spec::SystemColor::WindowBackground); })
        .any();
}

} // namespace zubapp::chrome

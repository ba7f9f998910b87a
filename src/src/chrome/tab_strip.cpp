// The strip of tab chips between the toolbar and the page, shown in the
// desktop layout while the window has more than one tab. Chips are keyed by
// tab, so adding, closing or selecting one tab touches only its chip; they
// keep a width of their own of at least 140 points and scroll sideways when
// they do not fit. A strip of many tabs builds the chips around the selected
// one at once and holds the place of the others, out of view, with blanks of
// the same size until the window's page has loaded, then builds them a few
// at a time, nearest first.

#include <zubapp/chrome.hpp>

#include <zub_core/system/system.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/tree_ops.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/image/image.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/leaves/progress.hpp>
#include <zub_pieces/shapes/shape.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/memo.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>
#include <zubapp/res.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "browser/reads.hpp"
#include "chrome/icons.hpp"
#include "chrome/strip.hpp"

#include <zub_core/element_id/element_id.hpp>

namespace zubapp::chrome {

namespace {

namespace deco = zub_pieces::decorators;
namespace leaves = zub_pieces::leaves;
namespace structure = zub_pieces::structure;
using browser::TabKey;
using zub_core::build::AnyPiece;
using zub_geometry::Color;
using zub_pieces::containers::row;

constexpr double CHIP_MIN_WIDTH = 140;
constexpr double CHIP_SPACING = 4;
constexpr double SLOT = 20;
// Chips this far from the selected one either way are built at once: as many
// as the window shows, and never more than a wide window shows. The rest wait
// for the page of the selected tab, checked at this interval, and no longer
// than this many checks.
constexpr std::ptrdiff_t CHIPS_AROUND = 10;
constexpr std::uint32_t WHOLE_CHECK_MS = 250;
constexpr int WHOLE_CHECKS = 12;
// Then they are built this many further either way at each frame's interval.
constexpr std::ptrdiff_t CHIPS_PER_TURN = 40;
constexpr std::uint32_t WIDEN_MS = 16;

// Tracked: the tab's key once the tab is built.
std::optional<TabKey> built_key(const browser::Browser& browser, TabKey id)
{
    return browser.tab(id) ? std::optional<TabKey>(id) : std::nullopt;
}

bool is_selected(const browser::Browser& browser, TabKey key) { return browser.tabs.selected.get() == key; }

// Scrolls the strip so that the chip is wholly in view, once the chip has
// its place: a chip just added is laid out after the selection changed.
void reveal(const browser::Browser& browser, TabKey key, zub_core::tree::RNode chip)
{
    zub_reactive::on_main([browser, key, chip] {
        if (!zub_reactive::untrack([&] { return is_selected(browser, key); }))
            return;
        zub_core::tree::try_with_tree([chip](zub_core::tree::TreeOps& tree) {
            tree.layout_if_needed();
            tree.scroll_reveal(chip, true);
        });
    });
}

// A chip of a strip, and where it lay when last brought into view.
struct Followed {
    browser::Browser browser;
    TabKey key;
    zub_core::tree::RNode chip;
    std::optional<zub_geometry::Rect> at;
};

struct Chips {
    std::vector<std::weak_ptr<Followed>> all;
};

// After every layout, a selected chip that moved (a title arriving late, or
// a label measured anew, changes the width of a chip before it) is brought
// into view again where it now lies.
void reveal_moved(Chips& chips)
{
    std::erase_if(chips.all, [](const std::weak_ptr<Followed>& f) { return f.expired(); });
    for (const auto& weak : chips.all) {
        auto f = weak.lock();
        if (!f)
            continue;
        if (!zub_reactive::untrack([&] { return is_selected(f->browser, f->key); })) {
            f->at.reset();
            continue;
        }
        zub_core::tree::try_with_tree([&](zub_core::tree::TreeOps& tree) {
            auto frame = tree.node_frame(f->chip);
            if (!frame || frame == f->at)
                return;
            f->at = frame;
            tree.scroll_reveal(f->chip, true);
        });
    }
}

// The chips of every strip, watched from one hook per runtime, which runs
// after the layout of each turn.
std::shared_ptr<Chips> followed_chips()
{
    auto root = zub_reactive::Scope::root();
    if (auto found = root.use_context<std::shared_ptr<Chips>>())
        return *found;
    auto chips = std::make_shared<Chips>();
    root.provide(chips);
    zub_reactive::on_turn_end([weak = std::weak_ptr<Chips>(chips)] {
        if (auto c = weak.lock())
            reveal_moved(*c);
    });
    return chips;
}

// Each tab's place in the strip, found once for each change of the order.
using Places = std::shared_ptr<const std::unordered_map<TabKey, std::ptrdiff_t>>;
using PlacesMemo = zub_reactive::Memo<Places>;

PlacesMemo places_of(const browser::Browser& browser)
{
    return PlacesMemo::create([browser] {
        auto places = std::make_shared<std::unordered_map<TabKey, std::ptrdiff_t>>();
        browser.tabs.tabs.with([&](const std::vector<TabKey>& order) {
            places->reserve(order.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                places->emplace(order[i], static_cast<std::ptrdiff_t>(i));
        });
        return Places(std::move(places));
    });
}

// Tracked: the chip stands near enough to the selected one to be in view.
// Looked up, not searched: each held chip asks at every switch.
bool near_selection(const browser::Browser& browser, const PlacesMemo& places, TabKey id, std::ptrdiff_t around)
{
    auto selected = browser.tabs.selected.get();
    Places all = places.get();
    auto at = [&](TabKey id) {
        auto it = all->find(id);
        return it == all->end() ? static_cast<std::ptrdiff_t>(all->size()) : it->second;
    };
    auto mine = at(id);
    auto chosen = selected ? at(*selected) : 0;
    return std::abs(mine - chosen) <= around;
}

// Widens the reach of the held chips by a few at a time, a frame apart, until
// it takes them all in: a strip of thousands builds them without a turn long
// enough to keep the window from answering.
void widen(browser::Browser browser, zub_reactive::Signal<std::ptrdiff_t> reach)
{
    zub_reactive::on_main_delayed(WIDEN_MS, [browser, reach] {
        auto now = browser::try_peek(reach);
        auto order = browser::try_peek(browser.tabs.tabs);
        if (!now || !order || *now >= static_cast<std::ptrdiff_t>(order->size()))
            return;
        reach.set(*now + CHIPS_PER_TURN);
        widen(browser, reach);
    });
}

// Builds the held chips once the selected tab is no longer loading, or after
// the last check all the same. The strip, and its window, may be gone by then.
void make_whole_later(browser::Browser browser, zub_reactive::Signal<std::ptrdiff_t> reach, int checks_left)
{
    zub_reactive::on_main_delayed(WHOLE_CHECK_MS, [browser, reach, checks_left] {
        if (!browser::try_peek(reach))
            return;
        auto cur = browser.current_untracked();
        if (checks_left <= 1 || !cur || !cur->progress.get_untracked().loading)
            widen(browser, reach);
        else
            make_whole_later(browser, reach, checks_left - 1);
    });
}

// The tab's chip, or until it is wanted a blank of the chip's size. Once
// built it stays. Only a chip that is wanted follows its tab's model, so a
// strip of thousands of blanks is not woken by each tab its window builds.
AnyPiece held_chip(const browser::Browser& browser, const PlacesMemo& places, TabKey id,
                   zub_reactive::Signal<std::ptrdiff_t> reach)
{
    auto built = std::make_shared<bool>(false);
    return AnyPiece::make(structure::switch_on(
        [browser, places, id, reach, built] {
            if (!*built)
                *built = near_selection(browser, places, id, reach.get());
            return *built;
        },
        [browser, id](bool real) {
            if (real)
                return AnyPiece::make(structure::keyed([browser, id] { return built_key(browser, id); },
                                                       [browser](TabKey key) { return tab_chip(browser, key); }));
            return deco::Decorated(leaves::spacer())
                .min_width(CHIP_MIN_WIDTH)
                .height(30.0)
                .grow(deco::GrowAxis::Horizontal)
                .any();
        }));
}

AnyPiece empty_slot() { return deco::Decorated(leaves::spacer()).frame(SLOT, SLOT).any(); }

AnyPiece close_control(const browser::Browser& browser, TabKey id)
{
    return deco::Decorated(zub_pieces::image::vector(zub_spec::resource::VectorName("close")).tint(CHROME_GREY))
        .frame(14.0, 14.0)
        .padding(3)
        .on_tap([browser, id] { browser.close(id); })
        .a11y([](deco::A11yBuilder a) {
            return std::move(a).role(zub_spec::Role::of(zub_spec::Role::Kind::Button)).label(res::str::close_tab());
        })
        .id(ZUB_ELEMENT_ID_KEYED("tab_close", id))
        .any();
}

// What holds the close control's place while the chip is not hovered: still
// the chip's close button to a screen reader, which never hovers.
AnyPiece close_place()
{
    // A shape with neither fill nor stroke: drawn as nothing, but a view of its own.
    return deco::Decorated(
               zub_pieces::shapes::shape(zub_pieces::shapes::ShapeKind { zub_pieces::shapes::ShapeKind::Rectangle {} }))
        .frame(SLOT, SLOT)
        .a11y([](deco::A11yBuilder a) {
            return std::move(a).role(zub_spec::Role::of(zub_spec::Role::Kind::Button)).label(res::str::close_tab());
        })
        .any();
}

} // namespace

namespace detail {

std::ptrdiff_t chips_each_way(std::optional<double> window_width)
{
    if (!window_width || !std::isfinite(*window_width) || *window_width <= 0)
        return CHIPS_AROUND;
    double side_by_side = std::floor(*window_width / (CHIP_MIN_WIDTH + CHIP_SPACING));
    return side_by_side >= static_cast<double>(CHIPS_AROUND) ? CHIPS_AROUND : static_cast<std::ptrdiff_t>(side_by_side);
}

} // namespace detail

AnyPiece tab_chip(browser::Browser browser, TabKey id)
{
    auto found = zub_reactive::untrack([&] { return browser.tab(id); });
    if (!found)
        return AnyPiece::make(leaves::spacer());
    browser::Tab tab = *found;
    TabKey number = tab.id;
    auto hovered = zub_reactive::Signal<bool>::create(false);
    // A switch moves the selection between two chips: read through a memo,
    // it leaves the others' reactions alone.
    auto selected = zub_reactive::Memo<bool>::create([browser, number] { return is_selected(browser, number); });

    // The close control shows in the leading slot only while hovered; an
    // unseen one of the same size holds its place, so the title never moves.
    auto close_slot
        = structure::switch_on([hovered] { return hovered.get(); },
                               [browser, id](bool on) { return on ? close_control(browser, id) : close_place(); });
    auto title = leaves::label([tab] { return detail::label_of(tab); })
                     .font(zub_spec::TextFontKind { zub_spec::TextFontKind::Style::Subheadline })
                     .wraps(false);
    auto centre = deco::Decorated(row(tab_icon(tab, 16), std::move(title)).spacing(6))
                      .aligned(zub_pieces::containers::Alignment::Center)
                      .grow(deco::GrowAxis::Horizontal);
    auto chip = row(std::move(close_slot), std::move(centre), empty_slot()).spacing(4);

    auto inner = [selected, hovered] {
        if (selected.get())
            return zub_core::dark_mode() ? Color::rgba(1, 1, 1, 0.1) : Color::rgba(0, 0, 0, 0);
        if (hovered.get())
            return tone(0.05, 0.05);
        return Color::rgba(0, 0, 0, 0);
    };
    auto outer = [selected] {
        return selected.get() && !zub_core::dark_mode() ? Color::rgb(1, 1, 1) : Color::rgba(0, 0, 0, 0);
    };
    auto decorated
        = deco::Decorated(std::move(chip))
              .padding(zub_geometry::Insets { 4, 6, 4, 6 })
              .min_width(CHIP_MIN_WIDTH)
              .height(30.0)
              .background(std::move(inner))
              .background(std::move(outer))
              .corner_radius(7)
              .on_hover([hovered](const zub_spec::events::Hover& h) { hovered.set(h.phase != zub_spec::Phase::Ended); })
              .on_tap([browser, id] { browser.select(id); })
              .on_middle_tap([browser, id] { browser.close(id); })
              .context_menu([browser, id] { return tab_menu(browser, id); })
              .a11y([tab, selected](deco::A11yBuilder a) {
                  return std::move(a)
                      .role(zub_spec::Role::of(zub_spec::Role::Kind::Tab))
                      .label([tab] { return detail::label_of(tab); })
                      .selected([selected] { return selected.get(); });
              })
              .any();
    // The identifier names the whole chip, its backgrounds and handlers included.
    // Whenever the selection comes to this chip, or the chip moves while it is
    // selected, the strip brings it into view.
    return deco::Decorated(std::move(decorated))
        .id(ZUB_ELEMENT_ID_KEYED("tab", number))
        .grow(deco::GrowAxis::Horizontal)
        .tweak([browser, number, selected](zub_core::tree::RNode node) {
            if (selected.get_untracked())
                reveal(browser, number, node);
            zub_reactive::watch([selected] { return selected.get(); },
                                [browser, number, node](bool now, bool) {
                                    if (now)
                                        reveal(browser, number, node);
                                });
            auto followed = std::make_shared<Followed>(Followed { browser, number, node, std::nullopt });
            followed_chips()->all.push_back(followed);
            zub_reactive::Scope::current().on_cleanup([followed] {});
        })
        .any();
}

AnyPiece tab_strip(browser::Browser browser)
{
    // A strip that shows all its chips at once in any window is whole from the start.
    auto count = static_cast<std::ptrdiff_t>(browser.tabs.tabs.get_untracked().size());
    std::optional<double> width;
    if (auto window = zub_core::windows::current_window())
        if (auto frame = window->frame())
            width = frame->width;
    const std::ptrdiff_t around = detail::chips_each_way(width);
    bool whole = count <= 2 * around + 1;
    auto reach
        = zub_reactive::Signal<std::ptrdiff_t>::create(whole ? std::numeric_limits<std::ptrdiff_t>::max() : around);
    if (!whole)
        make_whole_later(browser, reach, WHOLE_CHECKS);
    auto ids = structure::items([browser] { return browser.tabs.tabs.get(); }, [](TabKey id) { return id; });
    PlacesMemo places = places_of(browser);
    auto chips = structure::each(std::move(ids), [browser, places, reach](structure::ItemSlot<TabKey, TabKey> slot) {
        return AnyPiece::make(
            structure::keyed([slot] { return std::optional<TabKey>(slot.item.get()); },
                             [browser, places, reach](TabKey id) { return held_chip(browser, places, id, reach); }));
    });
    auto line = deco::Decorated(row(AnyPiece(std::move(chips))).spacing(CHIP_SPACING).scrolling())
                    .height(36.0)
                    .grow(deco::GrowAxis::Horizontal);
    return deco::Decorated(row(std::move(line)))
        .padding(zub_geometry::Insets { 6, 8, 4, 8 })
        .background([] { return zub_core::dark_mode() ? Color::rgba(1, 1, 1, 0) : Color::rgba(0, 0, 0, 0.07); })
        .background([] { return zub_core::dark_mode() ? Color::rgba(0, 0, 0, 0.35) : Color::rgba(0, 0, 0, 0); })
        .id(ZUB_ELEMENT_ID("tab_strip"))
        .any();
}

} // namespace zubapp::chrome

// The strip of tab chips between the toolbar and the page, shown in the
// desktop layout while the window has more than one tab. Chips are keyed by
// tab, so adding, closing or selecting one tab touches only its chip; they
// keep a width of their own of at least 140 points and scroll sideways when
// they do not fit. Only the chips the strip shows, and a few either way, are
// built: blanks of the chips' size stand for the rest, so a window of
// thousands of tabs builds no more chips than one of twenty. A chip shows a
// tab not built yet from its record.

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
#include <zub_spec/scroll_report.hpp>
#include <zubapp/res.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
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
// Before the strip reports what it shows, the chips this far from the
// selected one either way are built: as many as the window shows, never more
// than a wide window shows.
constexpr std::ptrdiff_t CHIPS_AROUND = 10;
// Chips built beyond what the strip shows either way, so that a scroll finds
// the next ones ready.
constexpr std::ptrdiff_t CHIPS_BEYOND = 4;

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

// The widths a strip's chips took when last laid out, by tab: a blank stands
// for a chip that is not built at the width it had, and a tab never built at
// the narrowest a chip is, so that nothing moves as chips come and go.
struct Widths {
    std::unordered_map<TabKey, double> of;
    // The chips built now, by tab.
    std::vector<std::pair<TabKey, zub_core::tree::RNode>> built;
    // Counts the changes of `of`.
    zub_reactive::Signal<std::uint64_t> revision;
};

struct Chips {
    std::vector<std::weak_ptr<Followed>> all;
    std::vector<std::weak_ptr<Widths>> strips;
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

// After every layout, each strip notes the widths its chips took.
void measure(Chips& chips)
{
    std::erase_if(chips.strips, [](const std::weak_ptr<Widths>& w) { return w.expired(); });
    for (const auto& weak : chips.strips) {
        auto widths = weak.lock();
        if (!widths || !widths->revision.is_live())
            continue;
        bool changed = false;
        zub_core::tree::try_with_tree([&](zub_core::tree::TreeOps& tree) {
            for (const auto& [id, chip] : widths->built) {
                auto frame = tree.node_frame(chip);
                if (!frame)
                    continue;
                auto [it, added] = widths->of.try_emplace(id, frame->width);
                if (!added && std::abs(it->second - frame->width) > 0.5) {
                    it->second = frame->width;
                    changed = true;
                }
                changed = changed || (added && std::abs(frame->width - CHIP_MIN_WIDTH) > 0.5);
            }
        });
        if (changed)
            widths->revision.update([](std::uint64_t& n) { ++n; });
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
        if (auto c = weak.lock()) {
            reveal_moved(*c);
            measure(*c);
        }
    });
    return chips;
}

// Where each chip starts along the strip, in the tabs' order, and last where
// one after the last chip would start.
using Starts = std::shared_ptr<const std::vector<double>>;

// Tracked: the starts, from the widths the chips took or would take.
Starts starts_of(const browser::Browser& browser, const Widths& widths)
{
    widths.revision.track();
    return browser.tabs.tabs.with([&](const std::vector<TabKey>& order) {
        auto starts = std::make_shared<std::vector<double>>();
        starts->reserve(order.size() + 1);
        double at = 0;
        for (const auto& id : order) {
            starts->push_back(at);
            auto it = widths.of.find(id);
            at += (it == widths.of.end() ? CHIP_MIN_WIDTH : it->second) + CHIP_SPACING;
        }
        starts->push_back(at);
        return Starts(std::move(starts));
    });
}

// The index of the chip that lies at `x`.
std::ptrdiff_t chip_at(const std::vector<double>& starts, double x)
{
    if (starts.size() < 2)
        return 0;
    auto it = std::upper_bound(starts.begin(), starts.end() - 1, x);
    return std::max<std::ptrdiff_t>(it - starts.begin() - 1, 0);
}

// What the strip's scroll view shows, as it last reported: how far it is
// scrolled and how wide it is.
struct Seen {
    double offset = 0;
    double width = 0;
    bool operator==(const Seen&) const = default;
};

// The chips a strip builds: those from `first` to `last` in the tabs' order.
struct Run {
    std::ptrdiff_t first = 0;
    std::ptrdiff_t last = -1;
    bool operator==(const Run&) const = default;
};

// The first and last chips the view shows.
std::pair<std::ptrdiff_t, std::ptrdiff_t> shown_by(const std::vector<double>& starts, const Seen& seen)
{
    double from = std::max(seen.offset, 0.0);
    return { chip_at(starts, from), chip_at(starts, from + std::max(seen.width, 0.0)) };
}

std::ptrdiff_t index_of(const std::vector<TabKey>& order, const std::optional<TabKey>& id)
{
    if (!id)
        return 0;
    auto it = std::find(order.begin(), order.end(), *id);
    return it == order.end() ? 0 : it - order.begin();
}

// A strip's state: what its view showed last, and whether the selection has
// since gone where the view does not show, so that the chips follow it.
struct View {
    zub_reactive::Signal<std::optional<Seen>> seen;
    zub_reactive::Signal<bool> chasing;
    std::optional<double> window_width;
    // The chips built before the view has said what it shows: any of them
    // may be in view, so they stay while the selection moves among them.
    std::shared_ptr<std::optional<Run>> unseen = std::make_shared<std::optional<Run>>();
};

// Tracked: the chips to build. Those the view shows and a few more either
// way; around the selected one before the view has said what it shows, or
// while the selection is where the view has yet to go.
Run run_of(const browser::Browser& browser, const View& view, const Starts& starts)
{
    auto seen = view.seen.get();
    bool chasing = view.chasing.get();
    return browser.tabs.tabs.with([&](const std::vector<TabKey>& order) {
        auto count = static_cast<std::ptrdiff_t>(order.size());
        std::ptrdiff_t first = 0;
        std::ptrdiff_t last = 0;
        if (seen && !chasing) {
            std::tie(first, last) = shown_by(*starts, *seen);
            first -= CHIPS_BEYOND;
            last += CHIPS_BEYOND;
        } else {
            std::ptrdiff_t around
                = detail::chips_each_way(seen ? std::optional<double>(seen->width) : view.window_width);
            std::ptrdiff_t at = index_of(order, browser.tabs.selected.get());
            first = at - around;
            last = at + around;
        }
        Run run { std::clamp<std::ptrdiff_t>(first, 0, count), std::clamp<std::ptrdiff_t>(last, -1, count - 1) };
        if (seen) {
            view.unseen->reset();
            return run;
        }
        // Joined to the chips built so far when the two meet.
        if (const auto& before = *view.unseen; before && before->first <= run.last + 1 && run.first <= before->last + 1)
            run = Run { std::min(before->first, run.first), std::min(std::max(before->last, run.last), count - 1) };
        *view.unseen = run;
        return run;
    });
}

// Stands for chips that are not built, `length` long with the spacing
// between them; nothing when none.
AnyPiece blank(zub_base::SharedFunction<double()> length)
{
    return AnyPiece::make(structure::keyed(
        [length]() -> std::optional<double> {
            double points = length();
            if (points <= 0)
                return std::nullopt;
            return points;
        },
        [](double width) { return deco::Decorated(leaves::spacer()).frame(width, 30.0).any(); }));
}

// The chip, noted among the strip's built chips while it is there.
AnyPiece measured(std::shared_ptr<Widths> widths, TabKey id, AnyPiece chip)
{
    return AnyPiece(
        zub_core::build::PieceFn([widths, id, chip = std::move(chip)](zub_core::build::BuildCx& cx) mutable {
            zub_core::tree::RNode node = std::move(chip).build(cx);
            widths->built.emplace_back(id, node);
            zub_reactive::Scope::current().on_cleanup([weak = std::weak_ptr<Widths>(widths), node] {
                if (auto w = weak.lock())
                    std::erase_if(w->built, [&](const auto& entry) { return entry.second == node; });
            });
            return node;
        }));
}

// The chips of the run, each as long as its tab is in it; a chip shows the
// tab built once it is, and its record until then.
AnyPiece chips_of(const browser::Browser& browser, const zub_reactive::Memo<Run>& run, std::shared_ptr<Widths> widths)
{
    auto ids = structure::items(
        [browser, run] {
            Run r = run.get();
            return browser.tabs.tabs.with([&](const std::vector<TabKey>& order) {
                if (r.last < r.first)
                    return std::vector<TabKey> {};
                return std::vector<TabKey>(order.begin() + r.first, order.begin() + r.last + 1);
            });
        },
        [](TabKey id) { return id; });
    return AnyPiece::make(structure::each(std::move(ids), [browser, widths](structure::ItemSlot<TabKey, TabKey> slot) {
        TabKey id = slot.key.get_untracked();
        // Keyed on whether the tab is built: the chip of a record is made anew from the tab.
        return AnyPiece::make(
            structure::keyed([browser, id] { return std::optional<bool>(built_key(browser, id).has_value()); },
                             [browser, widths, id](bool) { return measured(widths, id, tab_chip(browser, id)); }));
    }));
}

// The row of chips in its scroll view, which tells the strip what it shows.
AnyPiece scrolled_chips(const browser::Browser& browser, View view, const zub_reactive::Memo<Run>& run,
                        const zub_reactive::Memo<Starts>& starts, std::shared_ptr<Widths> widths)
{
    auto before = [run, starts] {
        Run r = run.get();
        return r.first > 0 ? (*starts.get())[static_cast<std::size_t>(r.first)] - CHIP_SPACING : 0.0;
    };
    auto after = [run, starts] {
        Run r = run.get();
        Starts all = starts.get();
        auto next = static_cast<std::size_t>(r.last + 1);
        return next + 1 < all->size() ? all->back() - (*all)[next] - CHIP_SPACING : 0.0;
    };
    auto line = row(blank(before), chips_of(browser, run, widths), blank(after)).spacing(CHIP_SPACING).scrolling();
    // The handler goes on the scroll view itself, which reports its offset.
    auto reported = AnyPiece(
        zub_core::build::PieceFn([line = std::move(line), view, browser, widths](zub_core::build::BuildCx& cx) mutable {
            zub_core::tree::RNode scroll = zub_core::build::build(std::move(line), cx);
            cx.on(scroll, [scroll, view, browser, widths](const zub_spec::Event& event) {
                const auto* report = event.get_if<zub_spec::events::Custom>();
                if (!report || report->name != zub_spec::events::SCROLL_OFFSET || !std::isfinite(report->number))
                    return;
                double width = zub_core::tree::try_with_tree([&](zub_core::tree::TreeOps& tree) {
                                   auto frame = tree.node_frame(scroll);
                                   return frame ? frame->width : 0.0;
                               }).value_or(0.0);
                // A view that narrowed (the window taking its size at the start)
                // may cut the selected chip it had brought into view.
                auto was = view.seen.get_untracked();
                if (was && std::abs(was->width - width) > 0.5) {
                    auto selected = browser.tabs.selected.get_untracked();
                    for (const auto& [id, chip] : widths->built)
                        if (id == selected)
                            reveal(browser, id, chip);
                }
                zub_reactive::batch([&] {
                    view.seen.set(Seen { report->number, width });
                    view.chasing.set(false);
                });
            });
            return scroll;
        }));
    return deco::Decorated(std::move(reported)).height(36.0).grow(deco::GrowAxis::Horizontal).any();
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

namespace {

// A chip: `label` is what it reads, `icon` what it shows beside it.
AnyPiece chip_of(const browser::Browser& browser, TabKey id, zub_pieces::sources::TextSource label, AnyPiece icon)
{
    auto hovered = zub_reactive::Signal<bool>::create(false);
    // A switch moves the selection between two chips: read through a memo,
    // it leaves the others' reactions alone.
    auto selected = zub_reactive::Memo<bool>::create([browser, id] { return is_selected(browser, id); });

    // The close control shows in the leading slot only while hovered; an
    // unseen one of the same size holds its place, so the title never moves.
    auto close_slot
        = structure::switch_on([hovered] { return hovered.get(); },
                               [browser, id](bool on) { return on ? close_control(browser, id) : close_place(); });
    auto title
        = leaves::label(label).font(zub_spec::TextFontKind { zub_spec::TextFontKind::Style::Subheadline }).wraps(false);
    auto centre = deco::Decorated(row(std::move(icon), std::move(title)).spacing(6))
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
              .a11y([label, selected](deco::A11yBuilder a) {
                  return std::move(a)
                      .role(zub_spec::Role::of(zub_spec::Role::Kind::Tab))
                      .label(label)
                      .selected([selected] { return selected.get(); });
              })
              .any();
    // The identifier names the whole chip, its backgrounds and handlers included.
    // Whenever the selection comes to this chip, or the chip moves while it is
    // selected, the strip brings it into view. The chip does not grow: its
    // width is its own, whichever chips beside it are built.
    return deco::Decorated(std::move(decorated))
        .id(ZUB_ELEMENT_ID_KEYED("tab", id))
        .tweak([browser, id, selected](zub_core::tree::RNode node) {
            if (selected.get_untracked())
                reveal(browser, id, node);
            zub_reactive::watch([selected] { return selected.get(); },
                                [browser, id, node](bool now, bool) {
                                    if (now)
                                        reveal(browser, id, node);
                                });
            auto followed = std::make_shared<Followed>(Followed { browser, id, node, std::nullopt });
            followed_chips()->all.push_back(followed);
            zub_reactive::Scope::current().on_cleanup([followed] {});
        })
        .any();
}

} // namespace

AnyPiece tab_chip(browser::Browser browser, TabKey id)
{
    if (auto found = zub_reactive::untrack([&] { return browser.tab(id); })) {
        browser::Tab tab = *found;
        return chip_of(browser, id, zub_pieces::sources::TextSource::dynamic([tab] { return detail::label_of(tab); }),
                       tab_icon(tab, 16));
    }
    // A tab not built yet shows its record, which does not change.
    auto record = zub_reactive::untrack([&] { return browser.seed(id); });
    if (!record)
        return AnyPiece::make(leaves::spacer());
    std::string text = zub_reactive::untrack([&] { return browser.label(id); });
    return chip_of(browser, id, zub_pieces::sources::TextSource::fixed(std::move(text)),
                   detail::record_icon(record->url, record->is_private, 16));
}

AnyPiece tab_strip(browser::Browser browser)
{
    View view { zub_reactive::Signal<std::optional<Seen>>::create(std::nullopt),
                zub_reactive::Signal<bool>::create(false), std::nullopt };
    if (auto window = zub_core::windows::current_window())
        if (auto frame = window->frame())
            view.window_width = frame->width;
    auto widths = std::make_shared<Widths>(Widths { {}, {}, zub_reactive::Signal<std::uint64_t>::create(0) });
    followed_chips()->strips.push_back(widths);
    zub_reactive::Scope::current().on_cleanup([widths] {});
    auto starts = zub_reactive::Memo<Starts>::create([browser, widths] { return starts_of(browser, *widths); });
    auto run = zub_reactive::Memo<Run>::create([browser, view, starts] { return run_of(browser, view, starts.get()); });
    // A selection the view does not show takes the chips along until the
    // view, brought to the selected chip, says what it shows.
    zub_reactive::watch([browser] { return browser.tabs.selected.get(); },
                        [browser, view, starts](const std::optional<TabKey>& now, const std::optional<TabKey>&) {
                            auto seen = view.seen.get_untracked();
                            if (!seen)
                                return;
                            auto [first, last] = shown_by(*starts.get_untracked(), *seen);
                            std::ptrdiff_t at = browser.tabs.tabs.with_untracked(
                                [&](const std::vector<TabKey>& order) { return index_of(order, now); });
                            view.chasing.set(at < first || at > last);
                        });
    return deco::Decorated(row(scrolled_chips(browser, view, run, starts, std::move(widths))))
        .padding(zub_geometry::Insets { 6, 8, 4, 8 })
        .background([] { return zub_core::dark_mode() ? Color::rgba(1, 1, 1, 0) : Color::rgba(0, 0, 0, 0.07); })
        .background([] { return zub_core::dark_mode() ? Color::rgba(0, 0, 0, 0.35) : Color::rgba(0, 0, 0, 0); })
        .id(ZUB_ELEMENT_ID("tab_strip"))
        .any();
}

} // namespace zubapp::chrome

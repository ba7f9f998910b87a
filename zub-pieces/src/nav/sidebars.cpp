#include <zub_pieces/nav/sidebars.hpp>

#include <zub_core/element_id/element_id.hpp>
#include <zub_core/nav/navigate.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/nav/selector.hpp>
#include <zub_pieces/nav/sidebar_progress.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_pieces/structure/list.hpp>
#include <zub_pieces/structure/tree.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_pieces::nav {

using decorators::Decorated;
using decorators::GrowAxis;
using zub_reactive::Signal;
using Rows = std::vector<SidebarRow>;

namespace {

constexpr std::string_view HEADER = "header:";

// What the list and the outline are keyed by. Anything else about a row
// reaches it through its own signal, so a changed image, title or menu
// updates that row alone and the native list or outline is not reloaded.
struct RowShape {
    std::string id;
    std::optional<std::string> section;
    friend bool operator==(const RowShape&, const RowShape&) = default;
};
using Shape = std::vector<RowShape>;
using Slot = structure::ItemSlot<RowShape, std::string>;

Shape shape_of(const Rows& rows)
{
    Shape out;
    out.reserve(rows.size());
    for (const SidebarRow& row : rows)
        out.push_back({ row.id, row.section });
    return out;
}

struct RowSignals {
    Signal<Rows> rows;
    Signal<Shape> shape;
};

// The rows derived now, untracked, and kept current by a binding that
// writes only a list that differs; the shape is written only when the ids
// or sections change.
RowSignals row_signals(const std::shared_ptr<SelItems>& items)
{
    Rows first = zub_reactive::untrack([&] { return sidebar_rows(items->derive()); });
    RowSignals out { Signal<Rows>::create(first), Signal<Shape>::create(shape_of(first)) };
    zub_reactive::bind_seeded(std::move(first), [items] { return sidebar_rows(items->derive()); },
                              [out](Rows now) {
                                  out.shape.set_if_changed(shape_of(now));
                                  out.rows.set(std::move(now));
                              });
    return out;
}

// The first row with the id, as the sidebars treat duplicates.
std::optional<SidebarRow> row_with(const Rows& rows, std::string_view id)
{
    for (const SidebarRow& row : rows)
        if (row.id == id)
            return row;
    return std::nullopt;
}

// A row's own signal: the row its slot names, written only when that row
// changes. While the slot names an id the rows no longer have, the row keeps
// its last values until the list or outline rebinds it.
Signal<SidebarRow> own_row(Signal<Rows> rows, Signal<std::string> id)
{
    Signal<SidebarRow> own
        = Signal<SidebarRow>::create(row_with(rows.get_untracked(), id.get_untracked()).value_or(SidebarRow {}));
    zub_reactive::bind_seeded(
        std::optional<SidebarRow>(own.get_untracked()),
        [rows, id] {
            const std::string key = id.get();
            // Lent in place: every shown row looks itself up on each change.
            return rows.with([&](const Rows& all) { return row_with(all, key); });
        },
        [own](std::optional<SidebarRow> now) {
            if (now)
                own.set(std::move(*now));
        });
    return own;
}

void choose(const SelectionPort& selection, const SidebarRow& row)
{
    zub_core::nav::note_navigation(*row.key, row.title);
    selection.write(*row.key);
}

leaves::Label styled(leaves::Label label, zub_spec::TextFontKind::Style style)
{
    return std::move(label).font(zub_spec::TextFontKind { style });
}

// The row's current menu items for a request at any point; header rows have none.
decorators::WrapOp row_menu(Signal<SidebarRow> row)
{
    return decorators::op_context_menu_items([row](zub_geometry::Point) {
        std::vector<zub_spec::MenuItem> items;
        zub_reactive::untrack([&] { row.try_with([&](const SidebarRow& now) { items = now.menu; }); });
        return items;
    });
}

// The leading image with the progress accessory over it, the title, the
// caption and the trailing image, each following the row's own signal. A
// menu goes on the row's own native node, where the toolkit reports requests.
AnyPiece item_content(Signal<SidebarRow> row, const ProgressSource& progress, double padding,
                      std::optional<decorators::WrapOp> menu)
{
    auto leading = structure::when([row] { return row.get().icon.has_value(); }, [row, progress] {
        return Decorated(sidebar_image(row, RowImage::Leading))
            .overlay_aligned(sidebar_progress(row, progress), containers::Alignment::Center);
    });
    auto title = styled(leaves::label([row] { return row.get().title; }), zub_spec::TextFontKind::Style::Body)
                     .wraps(false);
    auto caption = styled(leaves::label([row] { return row.get().caption.value_or(""); }),
                          zub_spec::TextFontKind::Style::Caption1);
    auto trailing = structure::when([row] { return row.get().second_icon.has_value(); },
                                    [row] { return sidebar_image(row, RowImage::Second); });
    auto line = Decorated(containers::row(std::move(leading), Decorated(std::move(title)).grow(GrowAxis::Horizontal),
                                          std::move(caption), std::move(trailing))
                              .spacing(8)
                              .align(containers::CrossAlignment::Center));
    if (menu)
        line = std::move(line).push(std::move(*menu));
    return std::move(line)
        .padding(zub_geometry::Insets { 0, padding, 0, padding })
        .grow(GrowAxis::Horizontal)
        .any();
}

AnyPiece header_content(Signal<SidebarRow> row, double padding, bool wraps)
{
    auto title = styled(leaves::label([row] { return row.get().title; }), zub_spec::TextFontKind::Style::Caption1)
                     .wraps(wraps);
    return Decorated(std::move(title)).padding(zub_geometry::Insets { 0, padding, 0, padding }).grow(GrowAxis::Horizontal).any();
}

} // namespace

std::set<std::string> expanded_headers(const Rows& rows, const std::set<std::string>& collapsed)
{
    std::set<std::string> out;
    for (const SidebarRow& row : rows) {
        if (!row.is_header())
            continue;
        std::string_view key = row.id;
        if (key.starts_with(HEADER))
            key.remove_prefix(HEADER.size());
        if (!collapsed.contains(std::string(key)))
            out.insert(row.id);
    }
    return out;
}

AnyPiece reorder_sidebar(const SelectionPort& selection, std::shared_ptr<SelItems> items, SidebarDrag drag,
                         ProgressSource progress)
{
    return AnyPiece(zub_core::build::PieceFn([selection, items, drag, progress](BuildCx& cx) {
        const RowSignals signals = row_signals(items);
        const Signal<Rows> rows = signals.rows;
        Signal<std::uint64_t> revision = Signal<std::uint64_t>::create(0);

        auto row_piece = [selection, rows, progress](Slot slot) {
            Signal<SidebarRow> row = own_row(rows, slot.key);
            auto content = structure::when([row] { return row.get().is_header(); },
                                           [row] { return header_content(row, 8, true); })
                               .otherwise([row, progress] { return item_content(row, progress, 8, std::nullopt); });
            return Decorated(containers::row(std::move(content)).align(containers::CrossAlignment::Center))
                .push(row_menu(row))
                .grow(GrowAxis::Both)
                .id_of([row] { return ZUB_ELEMENT_ID_KEYED("sidebar", row.get().id); })
                .on_tap([row, selection] {
                    SidebarRow now = row.get_untracked();
                    if (!now.is_header())
                        choose(selection, now);
                });
        };

        // Positions are display positions: header rows count.
        structure::Reorder reorder([rows, drag](std::size_t from, std::size_t to) {
            Rows now = rows.get_untracked();
            if (const NavReorder* rules = drag.as_reorder()) {
                if (from < now.size() && to < now.size() && now[from].key && now[to].key)
                    rules->on_reorder(*now[from].key, *now[to].key);
                return;
            }
            const NavRegroup& rules = *drag.as_regroup();
            RuleOutcome<NavDrop> outcome = RegroupRows::from_sidebar(now).display_drop(rules.drag, from, to);
            if (outcome.is_accepted())
                rules.on_drop(std::move(outcome).value());
        });
        reorder = std::move(reorder).guard([rows, drag](std::size_t from, std::size_t to) {
            Rows now = rows.get_untracked();
            if (const NavReorder* rules = drag.as_reorder()) {
                if (from >= now.size() || to >= now.size())
                    return structure::MoveVerdict::deny();
                for (std::size_t i = std::min(from, to); i <= std::max(from, to); ++i)
                    if (now[i].is_header() || !rules->movable(*now[i].key))
                        return structure::MoveVerdict::deny();
                return structure::MoveVerdict::allow();
            }
            bool refused = RegroupRows::from_sidebar(now).display_drop(drag.as_regroup()->drag, from, to).is_refused();
            return refused ? structure::MoveVerdict::deny() : structure::MoveVerdict::allow();
        });

        auto list = structure::list(structure::items([shape = signals.shape] { return shape.get(); },
                                                     [](const RowShape& r) { return r.id; }),
                                    row_piece)
                        .row_height(structure::RowHeight::fixed_at(36))
                        .on_select([rows, revision, selection](std::string id) {
                            revision.set(revision.get_untracked() + 1);
                            Rows now = rows.get_untracked();
                            for (const SidebarRow& row : now)
                                if (row.id == id) {
                                    if (!row.is_header())
                                        choose(selection, row);
                                    return;
                                }
                        })
                        .selected_rows([rows, revision, selection]() -> std::vector<std::size_t> {
                            (void)revision.get();
                            const Rows now = rows.get();
                            const std::string key = selection.read();
                            for (std::size_t i = 0; i < now.size(); ++i)
                                if (now[i].key && *now[i].key == key)
                                    return { i };
                            return {};
                        })
                        .reorderable(std::move(reorder));
        return zub_core::build::build(
            Decorated(std::move(list)).id(ZUB_ELEMENT_ID("nav_reorder_list")).grow(GrowAxis::Both), cx);
    }));
}

AnyPiece section_sidebar(const SelectionPort& selection, std::shared_ptr<SelItems> items, CollapsedSections sections,
                         SectionCallback on_toggle, ProgressSource progress)
{
    return AnyPiece(zub_core::build::PieceFn([selection, items, sections, on_toggle, progress](BuildCx& cx) {
        const RowSignals signals = row_signals(items);
        const Signal<Rows> rows = signals.rows;
        Signal<std::set<std::string>> expanded = Signal<std::set<std::string>>::create({});
        zub_reactive::bind([rows, sections] { return expanded_headers(rows.get(), sections.get()); },
                           [expanded](std::set<std::string> now) {
                               if (now != expanded.get_untracked())
                                   expanded.set(std::move(now));
                           });

        // The menu goes on each branch's own node: a rebound row may switch
        // between header and item, and the conditional builds its branch again.
        auto row_piece = [rows, progress](Slot slot) {
            Signal<SidebarRow> row = own_row(rows, slot.key);
            return Decorated(
                       structure::when([row] { return row.get().is_header(); },
                                       [row] {
                                           return Decorated(containers::row(header_content(row, 0, false))
                                                                .align(containers::CrossAlignment::Center))
                                               .push(row_menu(row))
                                               .grow(GrowAxis::Both);
                                       })
                           .otherwise([row, progress] { return item_content(row, progress, 0, row_menu(row)); }))
                .grow(GrowAxis::Both);
        };
        auto outline
            = structure::tree(structure::branches<RowShape, std::string>([shape = signals.shape] { return shape.get(); },
                                                                         [](const RowShape& r) { return r.id; },
                                                                         [](const RowShape& r) { return r.section; }),
                              row_piece)
                  .row_height(32)
                  .sections()
                  .expanded(expanded)
                  .on_expansion([sections, on_toggle](std::string id, bool now_expanded) {
                      if (!std::string_view(id).starts_with(HEADER))
                          return;
                      std::string key = id.substr(HEADER.size());
                      std::set<std::string> collapsed = sections.get_untracked();
                      if (now_expanded)
                          collapsed.erase(key);
                      else
                          collapsed.insert(key);
                      sections.set(std::move(collapsed));
                      if (on_toggle)
                          on_toggle(key, now_expanded);
                  })
                  .selected([selection]() -> std::vector<std::string> { return { "item:" + selection.read() }; })
                  .on_selection([rows, selection](std::vector<std::string> chosen) {
                      for (const SidebarRow& row : rows.get_untracked())
                          if (!row.is_header() && std::find(chosen.begin(), chosen.end(), row.id) != chosen.end()) {
                              choose(selection, row);
                              return;
                          }
                  })
                  .type_ahead([rows](const std::string& id) {
                      for (const SidebarRow& row : rows.get_untracked())
                          if (row.id == id)
                              return row.title;
                      return std::string();
                  })
                  .row_id([](const std::string& id) { return ZUB_ELEMENT_ID_KEYED("sidebar", id); });
        return zub_core::build::build(
            Decorated(std::move(outline)).id(ZUB_ELEMENT_ID("nav_sections")).grow(GrowAxis::Both), cx);
    }));
}

} // namespace zub_pieces::nav

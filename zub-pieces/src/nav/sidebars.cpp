#define ZUB_ELEMENT_ID_PACKAGE "zub-pieces"
#define ZUB_ELEMENT_ID_VERSION "2.0.0"

#include <zub_pieces/nav/sidebars.hpp>

#include <zub_core/element_id/element_id.hpp>
#include <zub_core/nav/navigate.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/nav/selector.hpp>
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
using Slot = structure::ItemSlot<SidebarRow, std::string>;

namespace {

constexpr std::string_view HEADER = "header:";

// The rows derived now, untracked, and kept current by a binding that
// writes only a list that differs.
Signal<Rows> row_signal(const std::shared_ptr<SelItems>& items)
{
    Rows first = zub_reactive::untrack([&] { return sidebar_rows(items->derive()); });
    Signal<Rows> rows = Signal<Rows>::create(first);
    zub_reactive::bind_seeded(std::move(first), [items] { return sidebar_rows(items->derive()); },
                              [rows](Rows now) { rows.set(std::move(now)); });
    return rows;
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

// The title and caption of an item row, each following the row's own signal.
// FIXME: the leading and trailing images and the progress accessory are not drawn yet.
AnyPiece item_content(Signal<SidebarRow> row, double padding)
{
    auto title = styled(leaves::label([row] { return row.get().title; }), zub_spec::TextFontKind::Style::Body)
                     .wraps(false);
    auto caption = styled(leaves::label([row] { return row.get().caption.value_or(""); }),
                          zub_spec::TextFontKind::Style::Caption1);
    return Decorated(containers::row(Decorated(std::move(title)).grow(GrowAxis::Horizontal), std::move(caption))
                         .spacing(8)
                         .align(containers::CrossAlignment::Center))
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

AnyPiece reorder_sidebar(const SelectionPort& selection, std::shared_ptr<SelItems> items, SidebarDrag drag)
{
    return AnyPiece(zub_core::build::PieceFn([selection, items, drag](BuildCx& cx) {
        Signal<Rows> rows = row_signal(items);
        Signal<std::uint64_t> revision = Signal<std::uint64_t>::create(0);

        auto row_piece = [selection](Slot slot) {
            Signal<SidebarRow> row = slot.item;
            auto content = structure::when([row] { return row.get().is_header(); },
                                           [row] { return header_content(row, 8, true); })
                               .otherwise([row] { return item_content(row, 8); });
            return Decorated(containers::row(std::move(content)).align(containers::CrossAlignment::Center))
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

        auto list = structure::list(structure::items([rows] { return rows.get(); }, [](const SidebarRow& r) { return r.id; }),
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
                         SectionCallback on_toggle)
{
    return AnyPiece(zub_core::build::PieceFn([selection, items, sections, on_toggle](BuildCx& cx) {
        Signal<Rows> rows = row_signal(items);
        Signal<std::set<std::string>> expanded = Signal<std::set<std::string>>::create({});
        zub_reactive::bind([rows, sections] { return expanded_headers(rows.get(), sections.get()); },
                           [expanded](std::set<std::string> now) {
                               if (now != expanded.get_untracked())
                                   expanded.set(std::move(now));
                           });

        auto row_piece = [](Slot slot) {
            Signal<SidebarRow> row = slot.item;
            return Decorated(structure::when([row] { return row.get().is_header(); },
                                             [row] { return header_content(row, 0, false); })
                                 .otherwise([row] { return item_content(row, 0); }))
                .grow(GrowAxis::Both);
        };
        auto outline
            = structure::tree(structure::branches<SidebarRow, std::string>([rows] { return rows.get(); }, [](const SidebarRow& r) { return r.id; },
                                                  [](const SidebarRow& r) { return r.section; }),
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

// The bookmarks pane: every bookmark in its stored order, filtered by the
// search text, reordered by dragging while nothing is searched for.

#include <zubapp/library_pages.hpp>

#include <zub_part_clipboard/clipboard.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/menus/menus.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_pieces/structure/list.hpp>
#include <zubapp/res.hpp>

#include "lib/text.hpp"
#include "library/pane_pieces.hpp"

#include <zub_core/element_id/element_id.hpp>

namespace zubapp::library {

namespace {

namespace deco = zub_pieces::decorators;
namespace structure = zub_pieces::structure;
using zub_pieces::menus::menu_entry;

std::vector<zub_pieces::menus::MenuEntry> row_menu(const browser::Browser& browser, const store::Bookmark& b)
{
    std::vector<zub_pieces::menus::MenuEntry> m;
    m.push_back(menu_entry(res::str::open_in_new_tab()).action(bookmark_menu(browser, b.url, browser.library_pane)));
    m.push_back(menu_entry(res::str::copy_link()).action([url = b.url] { zub_part_clipboard::set_text(url); }));
    m.push_back(zub_pieces::menus::menu_separator());
    m.push_back(menu_entry(res::str::remove_bookmark()).action([id = b.id] { remove_bookmark(id); }));
    return m;
}

} // namespace

std::vector<store::Bookmark> filter_bookmarks(const std::vector<store::Bookmark>& all, std::string_view search)
{
    // Not trimmed: a search of spaces looks for spaces.
    std::string q = text::lower(search);
    if (q.empty())
        return all;
    std::vector<store::Bookmark> out;
    for (const auto& b : all)
        if (text::lower(b.title).find(q) != std::string::npos || text::lower(b.url).find(q) != std::string::npos)
            out.push_back(b);
    return out;
}

AnyPiece bookmarks_list(browser::Browser browser, zub_reactive::Signal<std::string> search, zub_reactive::Signal<bool> editing)
{
    // The bookmarks the search lets through.
    auto marks = bookmarks();
    auto shown = [marks, search] { return filter_bookmarks(marks.get(), search.get()); };
    auto untracked_shown = [shown] { return zub_reactive::untrack([&] { return shown(); }); };

    // A row for each.
    auto list = structure::list(structure::items(shown, [](const store::Bookmark& b) { return b.id; }),
                                [browser](structure::ItemSlot<store::Bookmark, std::uint64_t> slot) {
                                    auto item = slot.item;
                                    auto line = page_row([item] { return item.with([](const store::Bookmark& b) { return shown_title(b.title, b.url); }); },
                                                         [item] { return item.with([](const store::Bookmark& b) { return b.url; }); }, std::nullopt);
                                    return deco::Decorated(detail::with_view(std::move(line)))
                                        .context_menu([browser, item] { return row_menu(browser, item.get_untracked()); })
                                        .id_of([item] { return ZUB_ELEMENT_ID_KEYED("bookmark_row", item.get().id); });
                                })
                    .on_activate([browser, marks](std::uint64_t id) {
                        for (const auto& b : marks.get_untracked())
                            if (b.id == id) {
                                browser.load_in_current(b.url, true);
                                return;
                            }
                    })
                    .deletable(structure::Delete([untracked_shown](std::size_t row) {
                        auto all = untracked_shown();
                        if (row < all.size())
                            remove_bookmark(all[row].id);
                    }))
                    .reorderable(structure::Reorder([untracked_shown](std::size_t from, std::size_t to) {
                                     auto all = untracked_shown();
                                     if (from < all.size())
                                         move_bookmark(all[from].id, to);
                                 }).enabled(zub_pieces::canvas::Reactive<bool>::computed([search] { return text::is_blank(search.get()); })))
                    .editing(zub_pieces::canvas::Reactive<bool>::computed([editing] { return editing.get(); }));
    auto listed = deco::Decorated(std::move(list)).id(ZUB_ELEMENT_ID("bookmarks_list"));

    // Without rows, the empty state stands over the list.
    auto empty = structure::when([shown] { return shown().empty(); },
                                 [search] { return detail::empty_state(search, res::str::bookmarks_empty(), ZUB_ELEMENT_ID("bookmarks_empty")); });
    return deco::Decorated(zub_pieces::containers::zstack(std::move(listed), std::move(empty))).grow(deco::GrowAxis::Both).any();
}

} // namespace zubapp::library

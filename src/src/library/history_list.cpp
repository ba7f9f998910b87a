// The history pane: the visited pages, newest first, under day headings,
// read again whenever the library changes or the search text does.

#include <zubapp/library_pages.hpp>

#include <map>
#include <memory>

#include <velto_model/address.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_localization/datetime.hpp>
#include <zub_part_clipboard/clipboard.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/leaves/button.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/menus/menus.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_pieces/structure/list.hpp>
#include <zubapp/chrome.hpp>
#include <zubapp/clock.hpp>
#include <zubapp/res.hpp>

#include "lib/text.hpp"
#include "library/pane_pieces.hpp"
#include "library/snapshot.hpp"

#include <zub_core/element_id/element_id.hpp>

namespace zubapp::library {

namespace {

namespace deco = zub_pieces::decorators;
namespace leaves = zub_pieces::leaves;
namespace structure = zub_pieces::structure;
using velto_model::history::DayGroup;
using zub_pieces::containers::column;
using zub_pieces::containers::CrossAlignment;
using zub_pieces::containers::row;
using zub_pieces::menus::menu_entry;
using Style = zub_spec::TextFontKind::Style;

// A read's answer with the number it was submitted under.
struct Stamped {
    std::uint64_t read = 0;
    std::vector<store::HistoryPage> pages;
    bool operator==(const Stamped&) const = default;
};

// Pages removed from this pane, by id, each with the number of the last read
// submitted before the removal. Such a read may still answer with the page;
// every later one is run by the worker after the deletion, so it cannot.
struct Removals {
    std::uint64_t reads = 0;
    zub_reactive::Signal<std::map<std::uint64_t, std::uint64_t>> hidden;
};

// The rows to show: the read pages without those whose removal the database
// has not answered for yet.
std::vector<store::HistoryPage> shown(const std::vector<store::HistoryPage>& pages, const std::map<std::uint64_t, std::uint64_t>& hidden)
{
    if (hidden.empty())
        return pages;
    std::vector<store::HistoryPage> out;
    out.reserve(pages.size());
    for (const auto& p : pages)
        if (!hidden.contains(p.id))
            out.push_back(p);
    return out;
}

void start_read(zub_reactive::Signal<std::vector<store::HistoryPage>> pages, zub_reactive::Signal<std::string> search,
                std::shared_ptr<Removals> removals)
{
    detail::snapshot<Stamped>(
        [search] { return std::pair { version(), search.get() }; },
        [removals](const std::pair<std::uint64_t, std::string>& key) -> store::Job<Stamped> {
            std::uint64_t read = ++removals->reads;
            return [read, text = key.second](store::ModelContainer& c) -> store::DbResult<Stamped> {
                auto found = ZUB_TRY(store::history(c, text, HISTORY_LIMIT));
                return Stamped { read, std::move(found) };
            };
        },
        [pages, removals](const Stamped& answer) {
            if (!pages.is_live())
                return;
            if (removals && removals->hidden.is_live()) {
                auto hidden = removals->hidden.get_untracked();
                if (std::erase_if(hidden, [&](const auto& entry) { return entry.second < answer.read; }) > 0)
                    removals->hidden.set(std::move(hidden));
            }
            pages.set(answer.pages);
        });
}

void remove(const std::shared_ptr<Removals>& removals, std::uint64_t id)
{
    removals->hidden.update([&](std::map<std::uint64_t, std::uint64_t>& hidden) { hidden.emplace(id, removals->reads); });
    delete_history({ id });
}

std::vector<Entry> entries_now(const std::vector<store::HistoryPage>& pages)
{
    std::int64_t now = clock::now_ms();
    return entries(pages, now, clock::utc_offset_secs());
}

std::optional<store::HistoryPage> page_with(const std::vector<store::HistoryPage>& pages, std::uint64_t id)
{
    for (const auto& p : pages)
        if (p.id == id)
            return p;
    return std::nullopt;
}

std::vector<zub_pieces::menus::MenuEntry> row_menu(browser::Browser browser, store::HistoryPage page, std::shared_ptr<Removals> removals)
{
    std::vector<zub_pieces::menus::MenuEntry> m;
    m.push_back(menu_entry(res::str::open_in_new_tab()).action([browser, url = page.url] {
        browser.open_seed(browser::Seed { .url = url }, browser::Selection::Selected, std::nullopt);
        browser.library_pane.set(std::nullopt);
    }));
    m.push_back(menu_entry(res::str::copy_link()).action([url = page.url] { zub_part_clipboard::set_text(url); }));
    m.push_back(zub_pieces::menus::menu_separator());
    m.push_back(menu_entry(res::str::delete_history_item()).action([removals, id = page.id] { remove(removals, id); }));
    return m;
}

AnyPiece history_row(browser::Browser browser, structure::ItemSlot<Entry, std::uint64_t> slot, std::shared_ptr<Removals> removals)
{
    auto item = slot.item;
    auto line = page_row([item] { return item.with([](const Entry& e) { return shown_title(e.page.title, e.page.url); }); },
                         [item] { return item.with([](const Entry& e) { return e.page.url; }); }, std::nullopt);
    bool buttons = zub_core::tree::capability(zub_spec::Cap::ListSwipeActions) == zub_spec::Support::Unsupported;
    auto remove_button = structure::when([buttons] { return buttons; }, [item, removals] {
        return deco::Decorated(leaves::button(res::str::delete_history_item())
                                   .icon(zub_spec::Symbol::Close)
                                   .icon_only()
                                   .style(zub_spec::props::ButtonStyleSpec { zub_spec::props::ButtonStyleSpec::Kind::Borderless, {} })
                                   .action([item, removals] { remove(removals, item.get_untracked().page.id); }))
            .id_of([item] { return ZUB_ELEMENT_ID_KEYED("history_remove", item.get().page.id); });
    });
    auto full = row(deco::Decorated(std::move(line)).grow(deco::GrowAxis::Horizontal), std::move(remove_button)).spacing(8).align(CrossAlignment::Center);
    return deco::Decorated(detail::with_view(deco::Decorated(std::move(full)).grow(deco::GrowAxis::Horizontal).any()))
        .grow(deco::GrowAxis::Horizontal)
        .context_menu([browser, item, removals] { return row_menu(browser, item.get_untracked().page, removals); })
        .id_of([item] { return ZUB_ELEMENT_ID_KEYED("history_row", item.get().page.id); })
        .any();
}

} // namespace

std::vector<Entry> entries(const std::vector<store::HistoryPage>& pages, std::int64_t now, std::int64_t offset)
{
    std::vector<Entry> out;
    out.reserve(pages.size());
    for (const auto& p : pages)
        out.push_back(Entry { p, velto_model::history::day_group(p.last_visit, now, offset) });
    return out;
}

std::uint64_t day_key(const DayGroup& group)
{
    // The case in the top byte, its payload below.
    std::uint64_t payload = group.kind == DayGroup::Kind::Weekday ? group.weekday
                            : group.kind == DayGroup::Kind::Date  ? static_cast<std::uint64_t>(group.day)
                                                                  : 0;
    return (static_cast<std::uint64_t>(group.kind) << 56) ^ (payload & ((std::uint64_t { 1 } << 56) - 1));
}

std::string format_day_group(const DayGroup& group)
{
    namespace str = res::str;
    switch (group.kind) {
    case DayGroup::Kind::Today: return str::today().format();
    case DayGroup::Kind::Yesterday: return str::yesterday().format();
    case DayGroup::Kind::Weekday: {
        static constexpr zub_localization_ui::LocalizedText (*DAYS[])() = { str::monday, str::tuesday, str::wednesday, str::thursday,
                                                                          str::friday, str::saturday, str::sunday };
        return DAYS[group.weekday % 7]().format();
    }
    case DayGroup::Kind::Date: break;
    }
    return zub_localization::datetime::format_date(zub_localization::datetime::DateFields::YearMonthDay, static_cast<double>(group.day) * 86'400.0);
}

AnyPiece page_row(TextFn title, TextFn address, std::optional<TextFn> trailing)
{
    auto title_label = leaves::label(std::move(title)).font(zub_spec::TextFontKind { Style::Body }).lines(1);
    auto address_label = leaves::label([address] { return velto_model::address::display(address(), velto_model::address::DisplayForm::Full); })
                             .font(zub_spec::TextFontKind { Style::Caption1 })
                             .secondary()
                             .lines(1);
    auto texts = deco::Decorated(column(std::move(title_label), std::move(address_label)).spacing(2).align(CrossAlignment::Start))
                     .grow(deco::GrowAxis::Horizontal);
    auto caption = structure::when([has = trailing.has_value()] { return has; }, [trailing] {
        return leaves::label(*trailing).font(zub_spec::TextFontKind { Style::Caption1 }).secondary().wraps(true);
    });
    auto line = row(chrome::site_icon(std::move(address), 28), std::move(texts), std::move(caption)).spacing(8).align(CrossAlignment::Center);
    return deco::Decorated(std::move(line)).padding(zub_geometry::Insets { 6, 4, 6, 4 }).any();
}

void history_pages(zub_reactive::Signal<std::vector<store::HistoryPage>> pages, zub_reactive::Signal<std::string> search)
{
    start_read(pages, search, nullptr);
}

AnyPiece history_list(browser::Browser browser, zub_reactive::Signal<std::string> search)
{
    // The pages read for the search, less those just removed.
    auto pages = zub_reactive::Signal<std::vector<store::HistoryPage>>::create({});
    auto removals = std::make_shared<Removals>(Removals { 0, zub_reactive::Signal<std::map<std::uint64_t, std::uint64_t>>::create({}) });
    start_read(pages, search, removals);
    auto current = [pages, removals] { return shown(pages.get(), removals->hidden.get()); };

    // A row for each page, grouped by day under headings.
    auto list = structure::list(structure::items([current] { return entries_now(current()); }, [](const Entry& e) { return e.page.id; }),
                                [browser, removals](structure::ItemSlot<Entry, std::uint64_t> slot) { return history_row(browser, slot, removals); })
                    .sections([](const Entry& e) { return day_key(e.group); },
                              [current](std::uint64_t key) {
                                  // The heading of the group whose key this is, found among the current rows.
                                  std::string text;
                                  for (const Entry& e : zub_reactive::untrack([&] { return entries_now(current()); }))
                                      if (day_key(e.group) == key) {
                                          text = format_day_group(e.group);
                                          break;
                                      }
                                  return leaves::label(text).font(zub_spec::TextFontKind { Style::Footnote }).weight(zub_spec::FontWeight::Bold).wraps(true);
                              })
                    .on_activate([browser, current](std::uint64_t id) {
                        if (auto page = page_with(zub_reactive::untrack([&] { return current(); }), id))
                            browser.load_in_current(page->url, true);
                    })
                    .swipe_trailing([current, removals](std::size_t index) {
                        std::vector<structure::SwipeAction> actions;
                        auto all = zub_reactive::untrack([&] { return current(); });
                        auto action = structure::swipe_action(res::str::delete_()).destructive().symbol(zub_spec::Symbol::Delete);
                        if (index < all.size())
                            action = std::move(action).action([removals, id = all[index].id] { remove(removals, id); });
                        actions.push_back(std::move(action));
                        return actions;
                    });
    auto listed = deco::Decorated(std::move(list)).id(ZUB_ELEMENT_ID("history_list"));

    // Without rows, the empty state stands over the list.
    auto empty = structure::when([current] { return current().empty(); },
                                 [search] { return detail::empty_state(search, res::str::history_empty(), ZUB_ELEMENT_ID("history_empty")); });
    return deco::Decorated(zub_pieces::containers::zstack(std::move(listed), std::move(empty))).grow(deco::GrowAxis::Both).any();
}

} // namespace zubapp::library

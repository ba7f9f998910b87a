#include <zub_core/list/list.hpp>

#include <algorithm>
#include <bit>
#include <unordered_map>

#include <fmt/core.h>

#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree_ops.hpp>
#include <zub_reactive/flush.hpp>

#include "tree/seams.hpp"
#include "tree/thread_state.hpp"

namespace zub_core::list {

using tree::CellKey;
using tree::cell_key;
using tree::CellStep;
using tree::TreeOps;
using zub_spec::Event;
using zub_spec::NodeId;
namespace ev = zub_spec::events;

namespace {

constexpr std::uint64_t OCCURRENCE_MIX = 0x9e3779b97f4a7c15;
constexpr std::uint64_t HEADER_MIX = 0xd1b54a32d192ed03;

struct Registry {
    std::unordered_map<std::uint64_t, std::weak_ptr<SectionMap>> section_maps; // by NodeId
    std::unordered_map<std::uint64_t, ScriptedReorder> scripted_reorders; // by NodeId
};

Registry& registry() { return zub_core::detail::ThreadState<Registry>::get("zub_core::list"); }

std::shared_ptr<SectionMap> section_map_of(NodeId node)
{
    Registry* reg = zub_core::detail::ThreadState<Registry>::get_or_null();
    if (!reg || reg->section_maps.empty())
        return nullptr;
    auto it = reg->section_maps.find(node.value);
    return it == reg->section_maps.end() ? nullptr : it->second.lock();
}

// Binds a display row into a native cell: reuses the cell's row or builds a
// new one, then lays the cell out. The whole binding is skipped while the
// tree is busy; the builder runs outside the borrow so it can build through the tree.
void bind_with(RNode list, ListDriver& driver, SectionMap* sections, std::size_t display,
               const zub_spec::Handle& cell, bool pin)
{
    bool header = false;
    std::size_t row = display;
    if (sections) {
        sections->ensure();
        auto entry = sections->entry(display);
        if (!entry)
            return; // past the end: the native list shows nothing there
        header = entry->header;
        row = entry->row;
    }
    CellKey key = cell_key(cell);
    auto step = tree::try_with_tree(
        [&](TreeOps& tree) { return tree.list_prepare_cell(list, key, cell, display, header); });
    if (!step)
        return;
    if (auto* reused = std::get_if<CellStep::Reused>(&step->value)) {
        if (reused->rebind)
            reused->rebind(row);
    } else {
        RNode root = std::get<CellStep::Fresh>(step->value).root;
        BuiltRow built = header ? driver.sections->build_header(row, root) : driver.build_row(row, root);
        tree::with_tree([&](TreeOps& tree) { tree.list_store_cell(list, key, root, std::move(built), display, header); });
    }
    // The rebound or new row's reactions run before it is measured.
    zub_reactive::flush_sync();
    tree::with_tree([&](TreeOps& tree) {
        tree.list_layout_cell(list, key);
        if (pin)
            tree.list_pin_cell(list, key);
    });
}

} // namespace

// ---- Section map

std::uint64_t header_key(std::uint64_t section_key, std::uint64_t occurrence)
{
    std::uint64_t mixed = section_key ^ (occurrence * OCCURRENCE_MIX); // wraps
    return std::rotl(mixed, 29) ^ HEADER_MIX;
}

SectionMap::SectionMap(std::shared_ptr<ListDriver> driver) : m_driver(std::move(driver)) {}

void SectionMap::ensure()
{
    std::size_t count = m_driver->count();
    if (!m_stale && m_row_display.size() == count)
        return;
    if (!m_driver->sections)
        return;
    auto section_key = m_driver->sections->section_key;
    std::vector<DisplayEntry> entries;
    entries.reserve(count + count / 4 + 1);
    std::vector<std::size_t> row_display;
    row_display.reserve(count);
    std::vector<Header> headers;
    std::unordered_map<std::uint64_t, std::uint64_t> seen; // section key → sections opened with it
    std::uint64_t previous = 0;
    for (std::size_t row = 0; row < count; ++row) {
        std::uint64_t key = section_key(row);
        if (row == 0 || key != previous) {
            std::uint64_t occurrence = seen[key]++;
            headers.push_back({ entries.size(), list::header_key(key, occurrence) });
            entries.push_back({ true, row });
        }
        previous = key;
        row_display.push_back(entries.size());
        entries.push_back({ false, row });
    }
    m_entries = std::move(entries);
    m_row_display = std::move(row_display);
    m_headers = std::move(headers);
    m_stale = false;
}

std::optional<DisplayEntry> SectionMap::entry(std::size_t display_row) const
{
    if (display_row >= m_entries.size())
        return std::nullopt;
    return m_entries[display_row];
}

std::optional<std::size_t> SectionMap::display_of(std::size_t data_row) const
{
    if (data_row >= m_row_display.size())
        return std::nullopt;
    return m_row_display[data_row];
}

std::size_t SectionMap::headers_through(std::size_t display_row) const
{
    auto after = std::upper_bound(m_headers.begin(), m_headers.end(), display_row,
                                  [](std::size_t d, const Header& h) { return d < h.display_row; });
    return static_cast<std::size_t>(after - m_headers.begin());
}

std::optional<SectionSpan> SectionMap::span(std::size_t display_row) const
{
    if (display_row >= m_entries.size() || m_entries[display_row].header || m_headers.empty())
        return std::nullopt;
    std::size_t ordinal = headers_through(display_row);
    if (ordinal == 0)
        return std::nullopt;
    SectionSpan span;
    span.first = m_headers[ordinal - 1].display_row + 1;
    span.last = ordinal < m_headers.size() ? m_headers[ordinal].display_row - 1 : m_entries.size() - 1;
    span.ordinal = ordinal;
    return span;
}

std::optional<std::uint64_t> SectionMap::header_key(std::size_t display_row) const
{
    std::size_t through = headers_through(display_row);
    if (through == 0 || m_headers[through - 1].display_row != display_row)
        return std::nullopt;
    return m_headers[through - 1].key;
}

std::shared_ptr<SectionMap> register_sections(RNode node, std::shared_ptr<ListDriver> driver)
{
    auto map = std::make_shared<SectionMap>(std::move(driver));
    Registry& reg = registry();
    std::erase_if(reg.section_maps, [](const auto& entry) { return entry.second.expired(); });
    reg.section_maps[node.id().value] = map;
    return map;
}

std::shared_ptr<SectionMap> section_map(RNode node) { return section_map_of(node.id()); }

// ---- Operations for pieces

void install_list(RNode node, ListDriver driver)
{
    tree::with_tree([&](TreeOps& tree) { tree.install_list(node, std::move(driver)); });
}

void list_reload(RNode node)
{
    tree::with_tree([&](TreeOps& tree) { tree.list_reload(node); });
}

void list_splice(RNode node, std::vector<zub_spec::props::RowDelta> edits)
{
    tree::with_tree([&](TreeOps& tree) { tree.list_splice(node, std::move(edits)); });
}

void list_set_editing(RNode node, bool editing)
{
    tree::with_tree([&](TreeOps& tree) { tree.list_set_editing(node, editing); });
}

void list_set_selected(RNode node, std::vector<std::size_t> data_rows)
{
    tree::with_tree([&](TreeOps& tree) { tree.list_set_selected(node, std::move(data_rows)); });
}

void list_scroll_to_end(RNode node)
{
    tree::with_tree([&](TreeOps& tree) { tree.list_scroll_to_end(node); });
}

void list_scroll_to_row(RNode node, std::size_t data_row)
{
    tree::with_tree([&](TreeOps& tree) { tree.list_scroll_to_row(node, data_row); });
}

// ---- The native list's source

zub_spec::ListSource make_source(RNode node, std::shared_ptr<ListDriver> driver, std::shared_ptr<SectionMap> sections)
{
    zub_spec::ListSource source;
    // Callbacks that answer from the driver hold it (and the map) themselves,
    // so the source stays valid after the list piece is gone; those about
    // cells hold only the list node and skip their work while the tree is busy.
    source.row_count = [driver, sections]() -> std::size_t {
        if (sections) {
            sections->ensure();
            return sections->display_count();
        }
        return driver->count();
    };
    source.row_key = [driver, sections](std::size_t display) -> std::uint64_t {
        if (sections) {
            sections->ensure();
            auto entry = sections->entry(display);
            if (!entry)
                return display;
            if (entry->header)
                return sections->header_key(display).value_or(display);
            return driver->key(entry->row);
        }
        // The native list asks only below the count; a row past it keys as its index.
        if (display >= driver->count())
            return display;
        return driver->key(display);
    };
    source.bind = [node, driver, sections](std::size_t display, const zub_spec::Handle& cell) {
        bind_with(node, *driver, sections.get(), display, cell, false);
    };
    source.bind_pinned = [node, driver, sections](std::size_t display, const zub_spec::Handle& cell) {
        bind_with(node, *driver, sections.get(), display, cell, true);
    };
    source.recycle = [node](const zub_spec::Handle& cell) {
        CellKey key = cell_key(cell);
        tree::try_with_tree([&](TreeOps& tree) { tree.list_recycle_cell(node, key); });
    };
    source.release = [node](const zub_spec::Handle& cell) {
        // The native list may drop a cell while the application is inside a
        // tree operation, so the release runs once the tree is free. The task
        // keeps the view, so its address cannot name another cell meanwhile.
        tree::run_posted_or_defer([node, cell]() {
            CellKey key = cell_key(cell);
            tree::try_with_tree([&](TreeOps& tree) { tree.list_release_cell(node, key); });
        });
    };
    source.layout_width = [node](const zub_spec::Handle& cell, double width) {
        CellKey key = cell_key(cell);
        tree::try_with_tree([&](TreeOps& tree) { tree.list_layout_cell_width(node, key, width); });
    };
    source.cell_height = [node](const zub_spec::Handle& cell) -> double {
        CellKey key = cell_key(cell);
        auto height = tree::try_with_tree([&](TreeOps& tree) { return tree.list_cell_height(node, key); });
        return height && *height ? **height : 0;
    };
    if (driver->reports_viewport) {
        auto last = std::make_shared<std::optional<std::size_t>>();
        source.viewport = [node, sections, last](std::size_t display) {
            std::size_t row = display;
            if (sections) {
                sections->ensure();
                auto entry = sections->entry(display);
                if (!entry)
                    return;
                row = entry->row; // a header reports its section's first row
            }
            if (*last == row)
                return;
            *last = row;
            tree::enqueue_event(node.id(),
                                ev::Custom { std::string(), ev::LIST_FIRST_VISIBLE, static_cast<double>(row) });
        };
    }
    if (sections) {
        source.is_header = [sections](std::size_t display) {
            sections->ensure();
            auto entry = sections->entry(display);
            return entry && entry->header;
        };
    }
    if (driver->reorder && !sections) {
        source.reorder_target = [driver](std::size_t from, std::size_t to) { return driver->reorder->guard(from, to); };
        source.reorder_commit = [driver](std::size_t from, std::size_t to) { driver->reorder->move(from, to); };
    } else if (driver->reorder) {
        // A drag never leaves the dragged row's section.
        source.reorder_target = [driver, sections](std::size_t from, std::size_t to) -> std::int64_t {
            sections->ensure();
            auto span = sections->span(from);
            if (!span)
                return -1;
            to = std::clamp(to, span->first, span->last);
            std::int64_t answer = driver->reorder->guard(from - span->ordinal, to - span->ordinal);
            if (answer < 0)
                return -1;
            std::size_t display = static_cast<std::size_t>(answer) + span->ordinal;
            if (display < span->first || display > span->last)
                return -1;
            return static_cast<std::int64_t>(display);
        };
        source.reorder_commit = [driver, sections](std::size_t from, std::size_t to) {
            sections->ensure();
            auto span = sections->span(from);
            if (!span)
                return;
            to = std::clamp(to, span->first, span->last);
            driver->reorder->move(from - span->ordinal, to - span->ordinal);
            sections->mark_stale();
        };
    }
    // Display rows equal data rows only without sections, so only then can rows be deleted natively.
    if (driver->delete_ && !sections) {
        source.can_delete = [driver](std::size_t row) { return driver->delete_->can_delete(row); };
        source.delete_row = [driver](std::size_t row) { driver->delete_->delete_(row); };
    }
    if (driver->swipe) {
        auto data_row = [sections](std::size_t display) -> std::optional<std::size_t> {
            if (!sections)
                return display;
            sections->ensure();
            auto entry = sections->entry(display);
            if (!entry || entry->header)
                return std::nullopt;
            return entry->row;
        };
        auto edge_of = [](bool trailing) {
            return trailing ? zub_spec::SwipeEdge::Trailing : zub_spec::SwipeEdge::Leading;
        };
        source.swipe_actions = [driver, data_row, edge_of](std::size_t display, bool trailing) {
            auto row = data_row(display);
            if (!row)
                return std::vector<zub_spec::ListSwipeAction> {};
            return driver->swipe->actions(*row, edge_of(trailing));
        };
        source.swipe_perform = [driver, data_row, edge_of](std::size_t display, bool trailing, std::size_t action) {
            if (auto row = data_row(display))
                driver->swipe->perform(*row, edge_of(trailing), action);
        };
    }
    return source;
}

std::optional<Event> translate_native_event(NodeId node, Event event)
{
    if (!event.is<ev::Selected>() && !event.is<ev::Activated>() && !event.is<ev::RowsSelected>())
        return event;
    std::shared_ptr<SectionMap> map = section_map_of(node);
    if (!map)
        return event;
    map->ensure();
    auto data_row = [&](std::size_t display) -> std::optional<std::size_t> {
        auto entry = map->entry(display);
        if (!entry || entry->header)
            return std::nullopt;
        return entry->row;
    };
    if (auto* selected = event.get_if<ev::Selected>()) {
        if (static_cast<std::int64_t>(selected->index) < 0)
            return event; // no row
        auto row = data_row(selected->index);
        if (!row)
            return std::nullopt;
        selected->index = *row;
        return event;
    }
    if (auto* activated = event.get_if<ev::Activated>()) {
        auto row = data_row(activated->row);
        if (!row)
            return std::nullopt;
        activated->row = *row;
        return event;
    }
    const auto* multiple = event.get_if<ev::RowsSelected>();
    if (!multiple)
        return event;
    std::vector<std::size_t> translated;
    translated.reserve(multiple->rows.size());
    for (std::size_t display : multiple->rows) {
        if (static_cast<std::int64_t>(display) < 0)
            continue;
        if (auto row = data_row(display))
            translated.push_back(*row);
    }
    return Event(ev::RowsSelected { std::move(translated) });
}

// ---- Automation

void set_scripted_reorder(RNode node, ScriptedReorder hook)
{
    if (!hook) {
        // Also reached for every node the tree releases, possibly while the thread ends.
        Registry* reg = zub_core::detail::ThreadState<Registry>::get_or_null();
        if (reg && !reg->scripted_reorders.empty())
            reg->scripted_reorders.erase(node.id().value);
        return;
    }
    registry().scripted_reorders[node.id().value] = std::move(hook);
}

ListResult list_try_reorder(RNode node, std::size_t from, std::size_t to)
{
    ScriptedReorder hook;
    if (Registry* reg = zub_core::detail::ThreadState<Registry>::get_or_null()) {
        if (auto it = reg->scripted_reorders.find(node.id().value); it != reg->scripted_reorders.end())
            hook = it->second;
    }
    if (hook) {
        auto answer = hook(from, to);
        if (!answer)
            return zub_base::Err(std::string(answer.error()));
        return answer.value();
    }
    std::shared_ptr<ListDriver> driver = tree::with_tree([&](TreeOps& tree) { return tree.list_driver(node); });
    if (!driver)
        return zub_base::Err(std::string("no list at this node"));
    if (!driver->reorder)
        return zub_base::Err(std::string("list is not reorderable"));
    std::size_t count = driver->count();
    if (from >= count || to >= count)
        return zub_base::Err(std::string("row index out of bounds"));
    std::optional<SectionSpan> span;
    std::size_t destination = to;
    if (std::shared_ptr<SectionMap> map = section_map(node)) {
        map->ensure();
        if (auto display = map->display_of(from))
            span = map->span(*display);
        if (span) {
            std::size_t to_display = map->display_of(to).value_or(span->last);
            destination = std::clamp(to_display, span->first, span->last) - span->ordinal;
        }
    }
    std::int64_t guarded = driver->reorder->guard(from, destination);
    if (guarded < 0)
        return zub_base::Err(std::string("reorder denied by the guard"));
    std::size_t answer = std::min(static_cast<std::size_t>(guarded), count - 1);
    if (span && (answer + span->ordinal < span->first || answer + span->ordinal > span->last))
        return zub_base::Err(std::string("reorder would leave the row's section"));
    if (answer != from)
        driver->reorder->move(from, answer);
    list_reload(node);
    return answer;
}

zub_base::Result<void, std::string> list_try_delete(RNode node, std::size_t row)
{
    std::shared_ptr<ListDriver> driver = tree::with_tree([&](TreeOps& tree) { return tree.list_driver(node); });
    if (!driver)
        return zub_base::Err(std::string("no list at this node"));
    if (!driver->delete_)
        return zub_base::Err(std::string("list is not deletable"));
    if (row >= driver->count())
        return zub_base::Err(std::string("row index out of bounds"));
    if (!driver->delete_->can_delete(row))
        return zub_base::Err(std::string("delete denied by the guard"));
    driver->delete_->delete_(row);
    list_reload(node);
    return {};
}

zub_base::Result<std::string, std::string> list_try_swipe(RNode node, std::size_t row, zub_spec::SwipeEdge edge,
                                                          std::size_t action,
                                                          std::optional<std::string_view> expected_title)
{
    std::shared_ptr<ListDriver> driver = tree::with_tree([&](TreeOps& tree) { return tree.list_driver(node); });
    if (!driver)
        return zub_base::Err(std::string("no list at this node"));
    if (!driver->swipe)
        return zub_base::Err(std::string("list has no swipe actions"));
    if (row >= driver->count())
        return zub_base::Err(std::string("row index out of bounds"));
    std::vector<zub_spec::ListSwipeAction> offer = driver->swipe->actions(row, edge);
    if (action >= offer.size())
        return zub_base::Err(std::string("no such action in this row's offer"));
    std::string title = offer[action].title;
    if (expected_title && *expected_title != title) {
        return zub_base::Err(
            fmt::format("the offer holds \"{}\", expected \"{}\" — not pressed", title, *expected_title));
    }
    driver->swipe->perform(row, edge, action);
    return title;
}

} // namespace zub_core::list

// This service's handlers for the tree.
ZUB_TREE_HANDLERS(lists, Lists, {
    .translate_native_event = [](zub_spec::NodeId& node, zub_spec::Event& event) {
        std::optional<zub_spec::Event> translated = list::translate_native_event(node, std::move(event));
        if (!translated)
            return true;
        event = std::move(*translated);
        return false;
    },
    .forget_scripted_reorder = [](tree::RNode node) { list::set_scripted_reorder(node, {}); },
});

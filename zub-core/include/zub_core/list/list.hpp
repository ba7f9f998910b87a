#pragma once

// The data driver of native lists. A list piece installs a `ListDriver` on
// its "zub.list" node; this module turns it into the source the native view
// calls (row count, keys, cell binding, layout, heights, headers, drags,
// deletion and swipes), keeps the section map of a sectioned list, and
// translates the native list's row events from display rows to data rows.
//
// A data row indexes the piece's items; a display row indexes what the native
// list shows. They are equal without sections; with sections every section is
// preceded by one header row. Everything that crosses between the two is
// translated here.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_base/shared_function.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_core/tree/cells.hpp>
#include <zub_core/tree/node_key.hpp>
#include <zub_spec/event.hpp>
#include <zub_spec/list_source.hpp>
#include <zub_spec/props.hpp>

namespace zub_core::list {

using tree::BuiltRow;
using tree::RNode;

// The row builder: builds the row's piece under the cell root, in a new scope.
using RowBuilder = zub_base::SharedFunction<BuiltRow(std::size_t data_row, RNode root)>;

struct ListReorderDriver {
    // The accepted destination data row, or a negative value that refuses the move.
    zub_base::SharedFunction<std::int64_t(std::size_t from, std::size_t to)> guard;
    zub_base::SharedFunction<void(std::size_t from, std::size_t to)> move;
};

struct ListDeleteDriver {
    zub_base::SharedFunction<bool(std::size_t row)> can_delete;
    zub_base::SharedFunction<void(std::size_t row)> delete_; // "delete" is reserved
};

struct ListSwipeDriver {
    zub_base::SharedFunction<std::vector<zub_spec::ListSwipeAction>(std::size_t row, zub_spec::SwipeEdge edge)>
        actions;
    zub_base::SharedFunction<void(std::size_t row, zub_spec::SwipeEdge edge, std::size_t action)> perform;
};

struct ListSectionsDriver {
    // Adjacent rows with equal keys form one section.
    zub_base::SharedFunction<std::uint64_t(std::size_t row)> section_key;
    // Builds a section's header, given the section's first data row.
    RowBuilder build_header;
};

struct ListDriver {
    bool measure_rows = true; // false: rows take `row_height`; headers are always measured
    double row_height = 0;
    zub_base::UniqueFunction<std::size_t()> count;
    zub_base::UniqueFunction<std::uint64_t(std::size_t row)> key; // stable across reloads
    zub_base::UniqueFunction<BuiltRow(std::size_t row, RNode root)> build_row;
    std::optional<ListReorderDriver> reorder {};
    std::optional<ListDeleteDriver> delete_ {};
    std::optional<ListSwipeDriver> swipe {};
    std::optional<ListSectionsDriver> sections {};
    bool reports_viewport = false;
};

// Where a display row of a sectioned list lies: the display rows of its
// section's rows, and the section's number counted from 1 (the number of
// header rows before the row: its data row is the display row less it).
struct SectionSpan {
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t ordinal = 0;
};

// One display row: a section header (holding its section's first data row) or a data row.
struct DisplayEntry {
    bool header = false;
    std::size_t row = 0;
};

// The display rows of a sectioned list. Rebuilt lazily before use: after it
// is made, after a reload marks it stale, after a drag move, or when the row
// count changed. A change of section keys with an unchanged row count shows
// only after a reload.
class SectionMap {
public:
    explicit SectionMap(std::shared_ptr<ListDriver> driver);

    // Rebuilds the map when it is stale or the row count changed.
    void ensure();
    void mark_stale() { m_stale = true; }
    bool stale() const { return m_stale; }

    // These read the map as it stands; call `ensure` first.
    std::size_t display_count() const { return m_entries.size(); }
    std::optional<DisplayEntry> entry(std::size_t display_row) const;
    std::optional<std::size_t> display_of(std::size_t data_row) const;
    std::optional<SectionSpan> span(std::size_t display_row) const;
    // The key of the header at a display row; none for a row entry.
    std::optional<std::uint64_t> header_key(std::size_t display_row) const;
    const std::vector<DisplayEntry>& entries() const { return m_entries; }
    const std::vector<std::size_t>& row_display() const { return m_row_display; }

private:
    struct Header {
        std::size_t display_row;
        std::uint64_t key;
    };
    // The number of headers at or before the display row.
    std::size_t headers_through(std::size_t display_row) const;

    std::shared_ptr<ListDriver> m_driver;
    std::vector<DisplayEntry> m_entries;
    std::vector<std::size_t> m_row_display;
    std::vector<Header> m_headers;
    bool m_stale = true;
};

// The key of a section's header row: the section key mixed with how many
// earlier sections had the same key, so a key that comes back gets a new header.
std::uint64_t header_key(std::uint64_t section_key, std::uint64_t occurrence);

// ---- Operations for pieces (each borrows the tree once)

void install_list(RNode node, ListDriver driver);
void list_reload(RNode node);
void list_splice(RNode node, std::vector<zub_spec::props::RowDelta> edits);
void list_set_editing(RNode node, bool editing);
void list_set_selected(RNode node, std::vector<std::size_t> data_rows);
void list_scroll_to_end(RNode node);
void list_scroll_to_row(RNode node, std::size_t data_row);

// ---- For the tree and the toolkit glue

// A stale, empty map for the driver, registered (weakly) under the node.
std::shared_ptr<SectionMap> register_sections(RNode node, std::shared_ptr<ListDriver> driver);
// The node's map while it still exists.
std::shared_ptr<SectionMap> section_map(RNode node);
zub_spec::ListSource make_source(RNode node, std::shared_ptr<ListDriver> driver, std::shared_ptr<SectionMap> sections);
// Rewrites the row events of a sectioned list from display rows to data rows;
// none when the event named only a header (or a row past the end) and is dropped.
std::optional<zub_spec::Event> translate_native_event(zub_spec::NodeId node, zub_spec::Event event);

// ---- For automation (data rows; the section map only keeps drags inside a section)

using ListResult = zub_base::Result<std::size_t, std::string>;
using ScriptedReorder = zub_base::SharedFunction<zub_base::Result<std::size_t, std::string_view>(std::size_t from,
                                                                                                 std::size_t to)>;

ListResult list_try_reorder(RNode node, std::size_t from, std::size_t to);
zub_base::Result<void, std::string> list_try_delete(RNode node, std::size_t row);
zub_base::Result<std::string, std::string> list_try_swipe(RNode node, std::size_t row, zub_spec::SwipeEdge edge,
                                                          std::size_t action,
                                                          std::optional<std::string_view> expected_title);
// Replaces the driver's reorder for automation; an empty hook removes it.
// A node's hook goes when the node is released.
void set_scripted_reorder(RNode node, ScriptedReorder hook);

} // namespace zub_core::list

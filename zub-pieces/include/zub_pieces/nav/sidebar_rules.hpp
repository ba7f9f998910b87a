#pragma once

// The rules that decide whether a sidebar row may be dragged somewhere: a
// reorder moves a row without crossing a section header, a regroup drops a
// row into a section before a given row. They never change rows themselves;
// the application applies an accepted move to its own data and the rows
// follow. Refusals carry fixed English texts that scripted runs receive.
//
// Two ways of counting are used. Row positions count item rows only. Display
// positions count the rows as shown, with one header entry before every row
// that opens a section.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_base/shared_function.hpp>
#include <zub_pieces/nav/sidebar_row.hpp>

namespace zub_pieces::nav {

// How one row may be dragged.
enum class NavDrag : std::uint8_t {
    Fixed = 0, // never dragged, and no row is regrouped into its section
    Free = 1,
    Sorted = 2, // regrouped into another section, never moved within its own
};

struct NavReorder {
    zub_base::SharedFunction<bool(const Key&)> movable;
    // The moved row's key, then the key of the row that stood at the target.
    zub_base::SharedFunction<void(Key moved, Key target)> on_reorder;
};

struct NavDrop {
    Key key;
    // None for the leading rows above every header and for a header without a key.
    std::optional<std::string> section;
    // None when the row lands at the end of the section.
    std::optional<Key> before;

    friend bool operator==(const NavDrop&, const NavDrop&) = default;
};

using DragClass = zub_base::SharedFunction<NavDrag(const Key&)>;

struct NavRegroup {
    DragClass drag;
    zub_base::SharedFunction<void(NavDrop)> on_drop;
};

struct SidebarDrag {
    std::variant<NavReorder, NavRegroup> rules;

    static SidebarDrag reorder(NavReorder r) { return { std::move(r) }; }
    static SidebarDrag regroup(NavRegroup r) { return { std::move(r) }; }

    const NavReorder* as_reorder() const { return std::get_if<NavReorder>(&rules); }
    const NavRegroup* as_regroup() const { return std::get_if<NavRegroup>(&rules); }
    // A reorder's rows are Free when movable and Fixed otherwise.
    NavDrag drag(const Key& key) const;
};

// What a rule answers: refused with its text, unchanged (the caller does and
// reports nothing), or accepted with a result.
template <class T>
class RuleOutcome {
public:
    static RuleOutcome refused(std::string_view text) { return RuleOutcome(Refused { text }); }
    static RuleOutcome unchanged() { return RuleOutcome(Unchanged {}); }
    static RuleOutcome accepted(T value) { return RuleOutcome(std::move(value)); }

    bool is_refused() const { return m_value.index() == 0; }
    bool is_unchanged() const { return m_value.index() == 1; }
    bool is_accepted() const { return m_value.index() == 2; }
    std::string_view refusal() const { return std::get<0>(m_value).text; }
    const T& value() const& { return std::get<2>(m_value); }
    T&& value() && { return std::get<2>(std::move(m_value)); }

private:
    struct Refused {
        std::string_view text;
    };
    struct Unchanged { };
    template <class V>
    explicit RuleOutcome(V&& v) : m_value(std::forward<V>(v))
    {
    }
    std::variant<Refused, Unchanged, T> m_value;
};

// The rows of a sectioned sidebar, one entry per item row; headers are not rows here.
struct RegroupRows {
    std::vector<Key> keys;
    // Entry i: a section header stands directly above row i.
    std::vector<bool> headers;
    // For a row that opens a section, that section's key (none when the header has none).
    std::vector<std::optional<std::string>> sections;

    // Of several consecutive headers the last counts; a trailing header is dropped.
    static RegroupRows from_sidebar(std::span<const SidebarRow> rows);
    // A row opens a section where its section title is present.
    static RegroupRows from_nav(NavRows rows);

    // A regroup as a list move in display positions: `from` is the dragged
    // entry, `to` the position it takes after the move.
    RuleOutcome<NavDrop> display_drop(const DragClass& drag, std::size_t from, std::size_t to) const;
    // A regroup in row positions: the dragged row, the row that opens the
    // target section, and the row it should land before (none: at the end).
    RuleOutcome<NavDrop> drop_at(const DragClass& drag, std::size_t row, std::size_t section,
                                    std::optional<std::size_t> before) const;
};

// A reorder in display positions, where row i opens a section when its
// section title is present. On acceptance calls `on_reorder` (unless from
// equals to) and answers `to`.
zub_base::Result<std::size_t, std::string_view>
script_nav_reorder(std::span<const Key> keys, std::span<const std::optional<std::string>> section_titles,
                   const NavReorder& reorder, std::size_t from, std::size_t to);

// A native row move in row positions is judged like a scripted one: every
// row from `from` to `to` must be movable and no section header may stand
// between them. Answers whether `on_reorder` may be called.
bool native_move_allowed(std::span<const Key> keys, std::span<const std::optional<std::string>> section_titles,
                         const NavReorder& reorder, std::size_t from, std::size_t to);

namespace rule_text {
inline constexpr std::string_view REORDER_OUT_OF_RANGE = "reorder denied: the row is fixed or the target is out of range";
inline constexpr std::string_view REORDER_IN_THE_WAY = "reorder denied: a fixed row or a section header is in the way";
inline constexpr std::string_view REGROUP_HEADER_OR_RANGE = "regroup denied: the row is a section header or out of range";
inline constexpr std::string_view REGROUP_TARGET_RANGE = "regroup denied: the target is out of range";
inline constexpr std::string_view REGROUP_ABOVE_FIRST = "regroup denied: no section above the first header";
inline constexpr std::string_view REGROUP_FIXED_ROW = "regroup denied: the row is fixed or out of range";
inline constexpr std::string_view REGROUP_NO_SECTION = "regroup denied: no section starts at that row";
inline constexpr std::string_view REGROUP_BEFORE_OUTSIDE = "regroup denied: the row it lands before is not in that section";
inline constexpr std::string_view REGROUP_FIXED_SECTION = "regroup denied: a fixed row holds that section";
inline constexpr std::string_view REGROUP_SORTED = "regroup denied: the row keeps its section's sorted order";
} // namespace rule_text

} // namespace zub_pieces::nav

#include <zub_pieces/nav/sidebar_rules.hpp>

#include <algorithm>

namespace zub_pieces::nav {

namespace {

// One entry of the display list: a header, or the row it records.
struct Entry {
    bool header;
    std::size_t row;
};

template <class Opens>
std::vector<Entry> display_list(std::size_t rows, Opens opens)
{
    std::vector<Entry> out;
    out.reserve(rows * 2);
    for (std::size_t i = 0; i < rows; ++i) {
        if (opens(i))
            out.push_back({ true, i });
        out.push_back({ false, i });
    }
    return out;
}

bool opens_section(std::span<const std::optional<std::string>> titles, std::size_t row)
{
    return row < titles.size() && titles[row].has_value();
}

} // namespace

NavDrag SidebarDrag::drag(const Key& key) const
{
    if (const auto* regroup = as_regroup())
        return regroup->drag(key);
    return std::get<NavReorder>(rules).movable(key) ? NavDrag::Free : NavDrag::Fixed;
}

RegroupRows RegroupRows::from_sidebar(std::span<const SidebarRow> rows)
{
    RegroupRows out;
    // Outer: whether a header is pending; inner: its section key.
    std::optional<std::optional<std::string>> pending;
    for (const SidebarRow& row : rows) {
        if (row.is_header()) {
            pending = row.section_key;
            continue;
        }
        out.keys.push_back(*row.key);
        out.headers.push_back(pending.has_value());
        out.sections.push_back(pending ? *pending : std::nullopt);
        pending.reset();
    }
    return out;
}

RegroupRows RegroupRows::from_nav(NavRows rows)
{
    RegroupRows out;
    out.headers.reserve(rows.size());
    for (const std::optional<std::string>& title : rows.section_titles)
        out.headers.push_back(title.has_value());
    out.keys = std::move(rows.keys);
    out.sections = std::move(rows.section_keys);
    return out;
}

RuleOutcome<NavDrop> RegroupRows::display_drop(const DragClass& drag, std::size_t from, std::size_t to) const
{
    using Outcome = RuleOutcome<NavDrop>;
    std::vector<Entry> d = display_list(keys.size(), [&](std::size_t i) { return headers[i]; });
    if (keys.empty() || from >= d.size() || d[from].header)
        return Outcome::refused(rule_text::REGROUP_HEADER_OR_RANGE);
    if (to >= d.size())
        return Outcome::refused(rule_text::REGROUP_TARGET_RANGE);

    // The arrangement after the move, as display positions.
    std::vector<std::size_t> after;
    after.reserve(d.size());
    for (std::size_t p = 0; p < d.size(); ++p)
        if (p != from)
            after.push_back(p);
    after.insert(after.begin() + static_cast<std::ptrdiff_t>(to), from);

    // The nearest header above the landing point names the section; its row opens it.
    const Entry* opener = &d[0];
    for (std::size_t i = to; i > 0; --i) {
        std::size_t p = after[i - 1];
        if (d[p].header) {
            opener = &d[p + 1];
            break;
        }
    }
    if (opener->header)
        return Outcome::refused(rule_text::REGROUP_ABOVE_FIRST);

    std::optional<std::size_t> before;
    if (to + 1 < after.size() && !d[after[to + 1]].header)
        before = d[after[to + 1]].row;
    return drop_at(drag, d[from].row, opener->row, before);
}

RuleOutcome<NavDrop> RegroupRows::drop_at(const DragClass& drag, std::size_t row, std::size_t section,
                                                std::optional<std::size_t> before) const
{
    using Outcome = RuleOutcome<NavDrop>;
    const std::size_t n = keys.size();
    if (row >= n)
        return Outcome::refused(rule_text::REGROUP_FIXED_ROW);
    const NavDrag dragged = drag(keys[row]);
    if (dragged == NavDrag::Fixed)
        return Outcome::refused(rule_text::REGROUP_FIXED_ROW);
    if (section >= n || (section != 0 && !headers[section]))
        return Outcome::refused(rule_text::REGROUP_NO_SECTION);

    std::size_t end = section + 1;
    while (end < n && !headers[end])
        ++end;
    if (before && (*before >= end || *before < section || *before == row))
        return Outcome::refused(rule_text::REGROUP_BEFORE_OUTSIDE);
    for (std::size_t p = section; p < end; ++p) {
        // The dragged row was asked already.
        NavDrag cls = p == row ? dragged : drag(keys[p]);
        if (cls == NavDrag::Fixed)
            return Outcome::refused(rule_text::REGROUP_FIXED_SECTION);
    }

    std::size_t home = 0;
    for (std::size_t h = row; h >= 1; --h)
        if (headers[h]) {
            home = h;
            break;
        }
    if (home == section) {
        if (dragged == NavDrag::Sorted)
            return Outcome::refused(rule_text::REGROUP_SORTED);
        bool last = row + 1 >= end;
        if (!last && before == row + 1)
            return Outcome::unchanged();
        if (last && !before)
            return Outcome::unchanged();
    }

    NavDrop drop { keys[row], headers[section] ? sections[section] : std::nullopt, std::nullopt };
    if (before)
        drop.before = keys[*before];
    return Outcome::accepted(std::move(drop));
}

zub_base::Result<std::size_t, std::string_view>
script_nav_reorder(std::span<const Key> keys, std::span<const std::optional<std::string>> section_titles,
                   const NavReorder& reorder, std::size_t from, std::size_t to)
{
    std::vector<Entry> d = display_list(keys.size(), [&](std::size_t i) { return opens_section(section_titles, i); });
    if (from >= d.size() || d[from].header || !reorder.movable(keys[d[from].row]) || to >= d.size())
        return zub_base::Err(rule_text::REORDER_OUT_OF_RANGE);
    const std::size_t lo = std::min(from, to);
    const std::size_t hi = std::max(from, to);
    for (std::size_t p = lo; p <= hi; ++p) {
        // The dragged row was asked already.
        if (d[p].header || (p != from && !reorder.movable(keys[d[p].row])))
            return zub_base::Err(rule_text::REORDER_IN_THE_WAY);
    }
    if (from != to)
        reorder.on_reorder(keys[d[from].row], keys[d[to].row]);
    return to;
}

bool native_move_allowed(std::span<const Key> keys, std::span<const std::optional<std::string>> section_titles,
                         const NavReorder& reorder, std::size_t from, std::size_t to)
{
    if (from >= keys.size() || to >= keys.size())
        return false;
    const std::size_t lo = std::min(from, to);
    const std::size_t hi = std::max(from, to);
    for (std::size_t r = lo; r <= hi; ++r) {
        // A header above the lowest row of the span is not between the two.
        if (r != lo && opens_section(section_titles, r))
            return false;
        if (!reorder.movable(keys[r]))
            return false;
    }
    return true;
}

} // namespace zub_pieces::nav

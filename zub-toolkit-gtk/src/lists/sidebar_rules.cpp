// The sidebar's row model and drop rules, apart from any widget.

#include "lists/sidebar.hpp"

#include <algorithm>
#include <cmath>

#include <zub_base/parse.hpp>

#include "lists/cells.hpp"

namespace zub_toolkit_gtk::sidebar {

std::vector<NavRow> build_rows(std::size_t items, const std::vector<std::optional<std::string>>& sections)
{
    std::vector<NavRow> rows;
    rows.reserve(items + sections.size());
    for (std::size_t m = 0; m < items; ++m) {
        if (m < sections.size() && sections[m])
            rows.push_back({ true, m });
        rows.push_back({ false, m });
    }
    return rows;
}

namespace {

bool flag(const std::vector<bool>& flags, std::size_t item)
{
    return item < flags.size() && flags[item];
}

bool movable_row(const DragRules& r, std::size_t row)
{
    return row < r.rows.size() && !r.rows[row].header && flag(r.movable, r.rows[row].item);
}

bool header_row(const DragRules& r, std::size_t row)
{
    return row < r.rows.size() && r.rows[row].header;
}

// The row after the nearest header at or above `row`; none when the first
// row is a header and nothing is above it, 0 when there is no header at all.
std::optional<std::size_t> section_start(const DragRules& r, std::size_t row)
{
    for (std::size_t i = std::min(row, r.rows.size()); i-- > 0;)
        if (r.rows[i].header)
            return i + 1;
    if (!r.rows.empty() && r.rows[0].header)
        return std::nullopt;
    return 0;
}

} // namespace

SidebarDrop nav_drop(const DragRules& r, std::size_t from, DropPoint at)
{
    SidebarDrop refuse;
    const std::size_t n = r.rows.size();
    std::size_t p = n;
    if (at.item_row)
        p = *at.item_row < 0 ? n : static_cast<std::size_t>(*at.item_row);
    else if (at.index >= 0)
        p = static_cast<std::size_t>(at.index);
    if (from >= n || !movable_row(r, from))
        return refuse;
    std::size_t moved = r.rows[from].item;

    if (!r.regroup) {
        // A row moves only inside its run of movable rows.
        std::size_t lo = from;
        while (lo > 0 && movable_row(r, lo - 1))
            --lo;
        std::size_t hi = from + 1;
        while (hi < n && movable_row(r, hi))
            ++hi;
        std::size_t t = std::clamp(p, lo, hi);
        std::size_t final_row = from < t ? t - 1 : t;
        SidebarDrop out;
        out.t = t;
        out.retarget = at.item_row.has_value() || t != p;
        out.moved = moved;
        if (final_row == from) {
            out.kind = SidebarDrop::Kind::NoMove;
            return out;
        }
        out.kind = SidebarDrop::Kind::Reorder;
        out.at = r.rows[final_row].item;
        return out;
    }

    // Regroup: dropping onto a header lands first in its section.
    std::size_t t = at.item_row && p < n && header_row(r, p) ? p + 1 : std::min(p, n);
    auto s = section_start(r, t);
    if (!s || *s >= n || header_row(r, *s))
        return refuse; // above the first header, or an empty section
    std::size_t end = *s;
    while (end < n && !header_row(r, end)) {
        if (!movable_row(r, end))
            return refuse; // a fixed row holds the section
        ++end;
    }
    auto own = section_start(r, from);
    if (own == s) {
        if (flag(r.sorted, moved))
            return refuse; // it keeps its section's sorted order
        if (t == from || t == from + 1) {
            SidebarDrop out;
            out.kind = SidebarDrop::Kind::NoMove;
            out.moved = moved;
            out.t = t;
            out.retarget = at.item_row.has_value() || t != p;
            return out;
        }
    }
    SidebarDrop out;
    out.kind = SidebarDrop::Kind::Regroup;
    out.moved = moved;
    out.section = r.rows[*s].item;
    if (t < n && !header_row(r, t))
        out.before = r.rows[t].item;
    out.t = t;
    out.retarget = at.item_row.has_value() || t != p;
    return out;
}

std::optional<std::size_t> dragged_row(std::string_view text)
{
    auto value = zub_base::parse::decimal<std::uint64_t>(text);
    if (!value || *value > SIZE_MAX)
        return std::nullopt;
    return static_cast<std::size_t>(*value);
}

double badge_points(double title_points)
{
    return std::max(title_points - 2, 9.0);
}

double icon_fill(const unsigned char* rgba, int width, int height, int stride, double image_width, double image_height)
{
    if (!rgba || width <= 0 || height <= 0 || stride < 4 * width)
        return 1.0;
    int min_x = width;
    int min_y = height;
    int max_x = -1;
    int max_y = -1;
    for (int y = 0; y < height; ++y) {
        const unsigned char* line = rgba + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            if (line[4 * x + 3] < 25)
                continue;
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            min_y = std::min(min_y, y);
            max_y = std::max(max_y, y);
        }
    }
    if (max_x < 0)
        return 1.0;
    double w = std::max(image_width, 1.0);
    double h = std::max(image_height, 1.0);
    double box_w = static_cast<double>(max_x - min_x + 1) / width * w;
    double box_h = static_cast<double>(max_y - min_y + 1) / height * h;
    return std::clamp(std::max(box_w, box_h) / std::max(w, h), 0.25, 1.0);
}

double icon_side(double glyph_side, double fill)
{
    return std::round(glyph_side / std::clamp(fill, 0.25, 1.0));
}

RingGeometry ring_geometry(double width, double height)
{
    RingGeometry g;
    g.side = std::max(std::min(width, height), 0.0);
    g.center_x = width / 2;
    g.center_y = height / 2;
    double inset = std::min(g.side / 2, 1.5);
    g.diameter = std::max(g.side - 2 * inset, 0.0);
    return g;
}

} // namespace zub_toolkit_gtk::sidebar

#pragma once

// One row of a composed sidebar: an item row per destination, and a header
// row in front of every destination that opens a section. The prefixes
// "item:" and "header:" keep the two kinds of identity apart.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_geometry/color.hpp>
#include <zub_pieces/nav/items.hpp>
#include <zub_spec/menu.hpp>

namespace zub_pieces::nav {

// Destinations are named by their key texts.
using Key = std::string;

// The progress of destinations: (key text, fraction) per destination that has
// progress; an absent fraction is progress without a known amount.
using ProgressSource = zub_base::SharedFunction<std::vector<std::pair<std::string, std::optional<double>>>()>;

struct SidebarRow {
    // "item:" and the destination's key text, or "header:" and the section
    // key (the opening destination's key text when the section has none).
    std::string id;
    // Item rows: the id of the header row of their section.
    std::optional<std::string> section;
    // The destination's key; absent exactly on header rows.
    std::optional<Key> key;
    // Header rows: the section key the destination gave.
    std::optional<std::string> section_key;
    std::string title;
    std::optional<std::string> icon; // an image name, or an absolute file path
    std::optional<zub_geometry::Color> icon_tint;
    std::optional<std::string> caption;
    std::optional<std::string> second_icon;
    std::optional<zub_geometry::Color> second_tint;
    std::vector<zub_spec::MenuItem> menu;

    bool is_header() const { return !key.has_value(); }

    friend bool operator==(const SidebarRow&, const SidebarRow&) = default;
};

// One item row per destination, in order, each section's header in front of
// the destination that opens it. The columns are consumed.
std::vector<SidebarRow> sidebar_rows(NavRows columns);

} // namespace zub_pieces::nav

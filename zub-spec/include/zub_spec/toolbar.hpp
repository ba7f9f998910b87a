#pragma once

// A window's toolbar as an ordered list of items. The toolbar service sends
// the toolkit only the difference from what it delivered before (edits and
// patches); the toolkit applies the same operations to its mirror, so both
// copies stay equal.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <zub_spec/icon.hpp>
#include <zub_spec/menu.hpp>

namespace zub_spec {

// The split-view column whose page contributed an item; 0 for the window's own content.
using ToolbarColumn = std::uint8_t;
// 0 and 1 lead, 2 is the centre, 3 to 5 trail.
using ToolbarPlacement = std::uint8_t;

enum class PlacementGroup : std::uint8_t { Leading, Centre, Trailing };
PlacementGroup placement_group(ToolbarPlacement placement);

struct ToolbarSegment {
    std::string label {};
    std::optional<Icon> icon {};
    friend bool operator==(const ToolbarSegment&, const ToolbarSegment&) = default;
};

struct ToolbarItemKind {
    struct Button {
        friend bool operator==(const Button&, const Button&) = default;
    };
    struct Toggle {
        bool on;
        friend bool operator==(const Toggle&, const Toggle&) = default;
    };
    struct Menu {
        std::vector<MenuItem> items;
        friend bool operator==(const Menu&, const Menu&) = default;
    };
    struct Search {
        std::string text;
        std::string placeholder;
        std::vector<std::string> suggestions;
        friend bool operator==(const Search&, const Search&) = default;
    };
    struct Segmented {
        std::vector<ToolbarSegment> segments;
        std::size_t selected;
        friend bool operator==(const Segmented&, const Segmented&) = default;
    };
    struct Label {
        friend bool operator==(const Label&, const Label&) = default;
    };
    struct Space {
        friend bool operator==(const Space&, const Space&) = default;
    };
    std::variant<Button, Toggle, Menu, Search, Segmented, Label, Space> value;
    friend bool operator==(const ToolbarItemKind&, const ToolbarItemKind&) = default;
};

struct ToolbarItem {
    std::string id {}; // edits and patches address items by it
    std::string title {};
    std::optional<std::string> tooltip {}; // absent: the title is the help text
    std::optional<Icon> icon {};
    ToolbarItemKind kind {};
    std::uint64_t action = 0; // 0: none
    bool enabled = true;
    // Copied from the contributing entry; no toolkit operation reads them.
    bool first_flag = false;
    bool second_flag = false;
    ToolbarColumn column = 0;
    ToolbarPlacement placement = 0;
    friend bool operator==(const ToolbarItem&, const ToolbarItem&) = default;
};

// Reserved identifiers.
inline constexpr std::string_view SIDEBAR_TOGGLE_ID = "zub::sidebar_toggle";
inline constexpr std::string_view LIST_SEPARATOR_ID = "zub.toolbar.list-separator";
inline constexpr std::string_view SEARCH_ITEM_ID = "zub::search";
// Native entries that are not items, in the order a backend lays out.
inline constexpr std::string_view FLEXIBLE_SPACE_ENTRY = "zub.toolbar.flexible-space";
inline constexpr std::string_view SPACE_ENTRY = "zub.toolbar.space";
inline constexpr std::string_view TOGGLE_SIDEBAR_ENTRY = "zub.toolbar.toggle-sidebar";

struct ToolbarPatch {
    struct Focus {
        std::string id;
        friend bool operator==(const Focus&, const Focus&) = default;
    };
    struct Text {
        std::string id;
        std::string text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct On {
        std::string id;
        bool on;
        friend bool operator==(const On&, const On&) = default;
    };
    struct Select {
        std::string id;
        std::size_t index;
        friend bool operator==(const Select&, const Select&) = default;
    };
    struct Enabled {
        std::string id;
        bool enabled;
        friend bool operator==(const Enabled&, const Enabled&) = default;
    };
    struct Suggestions {
        std::string id;
        std::vector<std::string> suggestions;
        friend bool operator==(const Suggestions&, const Suggestions&) = default;
    };
    struct Relabel {
        std::string id;
        std::string title;
        std::optional<std::string> tooltip;
        friend bool operator==(const Relabel&, const Relabel&) = default;
    };
    struct Placeholder {
        std::string id;
        std::string placeholder;
        friend bool operator==(const Placeholder&, const Placeholder&) = default;
    };
    std::variant<Focus, Text, On, Select, Enabled, Suggestions, Relabel, Placeholder> value;

    const std::string& id() const;
    // Changes the first item with the patch's id; false, changing nothing,
    // when there is none or its kind does not fit the patch.
    bool apply_to(std::vector<ToolbarItem>& items) const;
    friend bool operator==(const ToolbarPatch&, const ToolbarPatch&) = default;
};

struct ToolbarOp {
    struct Remove {
        std::string id; // every item with it
        friend bool operator==(const Remove&, const Remove&) = default;
    };
    struct Insert {
        ToolbarItem item;
        std::size_t index; // past the end appends
        friend bool operator==(const Insert&, const Insert&) = default;
    };
    std::variant<Remove, Insert> value;

    void apply_to(std::vector<ToolbarItem>& items) const;
    friend bool operator==(const ToolbarOp&, const ToolbarOp&) = default;
};

// The toolkit's copy of one window's delivered bar, in bar order.
class ToolbarMirror {
public:
    const std::vector<ToolbarItem>& items() const { return m_items; }

    std::optional<ToolbarItem> get(std::string_view id) const;
    void apply(const ToolbarOp& op) { op.apply_to(m_items); }
    bool patch(const ToolbarPatch& patch) { return patch.apply_to(m_items); }
    void insert(std::size_t index, ToolbarItem item);
    // Only the first item with the id.
    std::optional<ToolbarItem> remove(std::string_view id);
    // None for action 0.
    std::optional<ToolbarItem> by_action(std::uint64_t action) const;

    // The native entries of one column's bar, in order: leading items, a
    // flexible space between leading and trailing groups, the centre, a
    // flexible space before a trailing group that has no leading group, and
    // the trailing items.
    std::vector<std::string> native_order(ToolbarColumn column, bool flexible_space) const;

private:
    std::vector<ToolbarItem> m_items {};
};

} // namespace zub_spec

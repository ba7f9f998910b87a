#pragma once

// The destinations of a selector and their derived view: static items added
// one by one, dynamic lists that produce their items when asked, and the
// parallel columns, page builders and titles the selector and its sidebars
// read. Destinations are identified by their key text throughout.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_pieces/sources/sources.hpp>
#include <zub_spec/menu.hpp>
#include <zub_spec/props.hpp>

namespace zub_pieces::nav {

using zub_core::build::AnyPiece;
using zub_core::tree::RNode;
using zub_spec::MenuItem;
using zub_spec::props::Color;

using PageBuilder = zub_base::SharedFunction<AnyPiece()>;
// Builds the page of any key that has no page of its own.
using DestinationBuilder = zub_base::SharedFunction<AnyPiece(std::string_view key)>;

struct SectionHeader {
    std::optional<std::string> key;
    sources::TextSource title;
};

// The row attributes of a destination.
struct RowMeta {
    std::optional<Color> icon_tint;
    std::optional<Color> second_tint;
    std::vector<MenuItem> menu;
    std::optional<std::string> icon;
    std::optional<std::string> second_icon;
    // An empty resolved caption counts as none.
    std::optional<sources::TextSource> caption;
    // Starts a new sidebar section at this row.
    std::optional<SectionHeader> section;
};

// One static destination.
struct NavItem {
    std::string key;
    sources::TextSource title;
    RowMeta meta;
    PageBuilder page_builder;
    bool immersive_page = false;

    template <class F>
    NavItem page(F&& builder) &&
    {
        page_builder = PageBuilder([b = std::forward<F>(builder)]() mutable { return AnyPiece::make(b()); });
        return std::move(*this);
    }
    NavItem icon(std::string name) &&
    {
        meta.icon = std::move(name);
        return std::move(*this);
    }
    NavItem icon_tint(Color tint) &&
    {
        meta.icon_tint = tint;
        return std::move(*this);
    }
    template <class T>
    NavItem caption(T&& text) &&
    {
        meta.caption = sources::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    NavItem second_icon(std::string name, std::optional<Color> tint = std::nullopt) &&
    {
        meta.second_icon = std::move(name);
        meta.second_tint = tint;
        return std::move(*this);
    }
    NavItem menu(std::vector<MenuItem> items) &&
    {
        meta.menu = std::move(items);
        return std::move(*this);
    }
    template <class T>
    NavItem section(std::optional<std::string> key, T&& title) &&
    {
        meta.section = SectionHeader { std::move(key), sources::into_text(std::forward<T>(title)) };
        return std::move(*this);
    }
    NavItem immersive(bool on = true) &&
    {
        immersive_page = on;
        return std::move(*this);
    }
};

template <class T>
NavItem item(std::string key, T&& title)
{
    NavItem made;
    made.key = std::move(key);
    made.title = sources::into_text(std::forward<T>(title));
    return made;
}

// One item of a dynamic list.
struct SelItem {
    RowMeta meta;
    std::string key;
    sources::TextSource title;
    PageBuilder page;
    bool immersive = false;
};

using ItemsFn = zub_base::SharedFunction<std::vector<SelItem>()>;

// A dynamic item list; the function may read signals.
struct NavItems {
    ItemsFn items;
};

template <class F>
NavItems nav_items(F&& items)
{
    return NavItems { ItemsFn(std::forward<F>(items)) };
}

using ItemSource = std::variant<NavItem, NavItems>;

// Ten parallel columns, one entry per destination in item order.
struct NavRows {
    std::vector<std::string> keys;
    std::vector<std::string> titles;
    std::vector<std::optional<std::string>> icons;
    std::vector<std::optional<std::string>> captions;
    std::vector<std::optional<std::string>> second_icons;
    std::vector<std::optional<Color>> second_tints;
    std::vector<std::optional<std::string>> section_titles;
    std::vector<std::optional<std::string>> section_keys;
    std::vector<std::optional<Color>> icon_tints;
    std::vector<std::vector<MenuItem>> menus;

    std::size_t size() const { return keys.size(); }
    friend bool operator==(const NavRows&, const NavRows&) = default;
};

// A selector's shared view of its destinations.
class SelItems {
public:
    // Static items give their pages to the static map, a later key replacing an earlier one.
    static std::shared_ptr<SelItems> make(std::vector<ItemSource> sources, DestinationBuilder destination);

    // Dynamic lists are called once each (tracked by the caller's reaction);
    // their page builders go to the run-time map.
    NavRows derive() const;
    // Static page, then run-time page, then the destination builder, then an empty piece.
    AnyPiece build_page(std::string_view key) const;
    // Dynamic lists are asked untracked.
    bool immersive_of(std::string_view key) const;
    // Only static items have a title source of their own.
    std::optional<sources::TextSource> static_title(std::string_view key) const;

private:
    struct StaticMeta {
        RowMeta meta;
        std::string key;
        sources::TextSource title;
        bool immersive = false;
    };
    using MetaSource = std::variant<StaticMeta, ItemsFn>;

    std::unordered_map<std::string, PageBuilder> m_static_pages;
    std::vector<MetaSource> m_sources;
    std::shared_ptr<std::unordered_map<std::string, PageBuilder>> m_runtime_pages
        = std::make_shared<std::unordered_map<std::string, PageBuilder>>();
    DestinationBuilder m_destination;
};

} // namespace zub_pieces::nav

#pragma once

// Toolbar entries of pages: what a page wants in its window's bar, lowered to
// the description's items with the handlers and bindings that keep each item
// live, and registered as one contribution for as long as the contributing
// scope lives. Merging, ordering and delivering the bar is the toolbar
// service's work.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_core/toolbar/page_context.hpp>
#include <zub_core/tree/node_key.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_pieces/menus/menus.hpp>
#include <zub_pieces/sources/sources.hpp>
#include <zub_reactive/binding.hpp>
#include <zub_spec/icon.hpp>
#include <zub_spec/toolbar.hpp>

namespace zub_pieces::toolbar {

using zub_core::toolbar::Chrome;
using zub_spec::ToolbarItem;

struct Segment {
    sources::TextSource label;
    std::optional<zub_spec::Icon> image;

    Segment icon(zub_spec::Symbol symbol) &&
    {
        image = zub_spec::Icon::symbol(symbol);
        return std::move(*this);
    }
};

template <class T>
Segment segment(T&& label)
{
    return Segment { sources::into_text(std::forward<T>(label)), std::nullopt };
}

struct EntryKind {
    struct Button {};
    struct Segmented {
        std::vector<Segment> segments;
        zub_reactive::AnyBinding<std::size_t> selected;
    };
    struct Toggle {
        zub_reactive::AnyBinding<bool> on;
    };
    // Shows a command's checked state; using it runs the action.
    struct Checked {
        zub_base::SharedFunction<bool()> checked;
    };
    struct Menu {
        std::vector<menus::MenuEntry> entries;
    };
    struct Label {};
    struct Separator {};
    std::variant<Button, Segmented, Toggle, Checked, Menu, Label, Separator> value;
};

struct ToolbarEntry {
    std::string m_id;
    std::optional<sources::TextSource> title;
    std::optional<sources::TextSource> tooltip;
    std::optional<zub_spec::Icon> m_image;
    EntryKind kind;
    canvas::Reactive<bool> m_enabled = true;
    zub_base::SharedFunction<void()> m_action;
    zub_spec::ToolbarPlacement placement = 0;

    ToolbarEntry id(std::string text) &&
    {
        m_id = std::move(text);
        return std::move(*this);
    }
    ToolbarEntry icon(zub_spec::Symbol symbol) &&
    {
        m_image = zub_spec::Icon::symbol(symbol);
        return std::move(*this);
    }
    ToolbarEntry image(std::string name) &&
    {
        m_image = zub_spec::Icon::named(std::move(name));
        return std::move(*this);
    }
    template <class F>
    ToolbarEntry action(F&& f) &&
    {
        m_action = zub_base::SharedFunction<void()>(std::forward<F>(f));
        return std::move(*this);
    }
    template <class T>
    ToolbarEntry enabled(T&& state) &&
    {
        m_enabled = canvas::into_reactive<bool>(std::forward<T>(state));
        return std::move(*this);
    }
    template <class F>
    ToolbarEntry command_checked(F&& f) &&
    {
        kind.value = EntryKind::Checked { zub_base::SharedFunction<bool()>(std::forward<F>(f)) };
        return std::move(*this);
    }
    template <class T>
    ToolbarEntry with_tooltip(T&& text) &&
    {
        tooltip = sources::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    ToolbarEntry at(zub_spec::ToolbarPlacement group) &&
    {
        placement = group;
        return std::move(*this);
    }
};

ToolbarEntry entry(std::string id, EntryKind kind);
template <class T>
ToolbarEntry toolbar_button(std::string id, T&& label)
{
    ToolbarEntry made = entry(std::move(id), EntryKind { EntryKind::Button {} });
    made.title = sources::into_text(std::forward<T>(label));
    return made;
}
ToolbarEntry toolbar_separator(std::string id);
// Shows or hides the sidebar of the navigation split whose node is `host`.
ToolbarEntry sidebar_toggle_item(zub_core::tree::RNode host);

// What a page contributes: fixed entries, or entries derived again whenever
// what the function reads (or the locale) changes.
struct ToolbarSource {
    using Derived = zub_base::SharedFunction<std::vector<ToolbarEntry>()>;
    std::variant<std::vector<ToolbarEntry>, Derived> value;
};

ToolbarSource into_source(ToolbarEntry one);
ToolbarSource into_source(std::vector<ToolbarEntry> many);
ToolbarSource into_source(ToolbarSource::Derived derived);

// One item per entry; handlers and bindings belong to the scope current now.
std::vector<ToolbarItem> lower(std::vector<ToolbarEntry> entries, Chrome chrome, zub_spec::ToolbarColumn column);
// Registered until the scope current now is disposed, gated by the page being built.
void contribute(Chrome chrome, ToolbarSource source);

} // namespace zub_pieces::toolbar

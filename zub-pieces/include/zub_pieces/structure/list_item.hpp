#pragma once

// The standard row content: a title with an optional subtitle, detail text,
// icon, icon tint and check mark. Where the toolkit has native list items it
// is one leaf whose computed values patch only what changed; elsewhere it is
// composed from a row of basic pieces. Also the stack layout whose axis is a
// field of its own.

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include <zub_core/build/build.hpp>
#include <zub_core/layout/stack.hpp>
#include <zub_geometry/color.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_pieces/sources/sources.hpp>
#include <zub_spec/icon.hpp>
#include <zub_spec/resource.hpp>
#include <zub_spec/symbol.hpp>

namespace zub_pieces::structure {

using zub_core::build::BuildCx;
using zub_core::build::RNode;

// A built-in symbol, or a named vector image (fixed or computed).
struct ItemIcon {
    std::variant<zub_spec::Symbol, canvas::Reactive<zub_spec::resource::VectorName>> value;

    static ItemIcon symbol(zub_spec::Symbol s) { return { s }; }
    static ItemIcon vector(canvas::Reactive<zub_spec::resource::VectorName> name) { return { std::move(name) }; }

    // The description model's icon; a computed name is read tracked or untracked as asked.
    zub_spec::Icon spec(bool tracked) const;
    bool is_computed() const;
};

class ListItem {
public:
    template <class T>
    explicit ListItem(T&& title) : m_title(sources::into_text(std::forward<T>(title)))
    {
    }

    template <class T>
    ListItem subtitle(T&& text) &&
    {
        m_subtitle = sources::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    template <class T>
    ListItem detail(T&& text) &&
    {
        m_detail = sources::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    ListItem symbol(zub_spec::Symbol symbol) &&
    {
        m_icon = ItemIcon::symbol(symbol);
        return std::move(*this);
    }
    ListItem icon(ItemIcon icon) &&
    {
        m_icon = std::move(icon);
        return std::move(*this);
    }
    ListItem tint(canvas::Reactive<zub_geometry::Color> tint) &&
    {
        m_tint = std::move(tint);
        return std::move(*this);
    }
    ListItem check_mark(canvas::Reactive<bool> shown) &&
    {
        m_check_mark = std::move(shown);
        return std::move(*this);
    }

    RNode build(BuildCx& cx) &&;

private:
    RNode build_native(BuildCx& cx) &&;
    RNode build_composed(BuildCx& cx) &&;

    sources::TextSource m_title;
    std::optional<sources::TextSource> m_subtitle;
    std::optional<sources::TextSource> m_detail;
    std::optional<ItemIcon> m_icon;
    std::optional<canvas::Reactive<zub_geometry::Color>> m_tint;
    std::optional<canvas::Reactive<bool>> m_check_mark;
};

template <class T>
ListItem list_item(T&& title)
{
    return ListItem(std::forward<T>(title));
}

// A stack whose axis is a field; a vertical one is always start-aligned.
class AdaptiveLayout final : public zub_core::layout::Layout {
public:
    AdaptiveLayout(double spacing, zub_core::layout::Axis axis, zub_core::layout::Across alignment)
        : m_stack(spacing, axis == zub_core::layout::Axis::Vertical ? zub_core::layout::Across::Start : alignment, axis)
    {
    }
    zub_core::layout::Size measure(zub_core::layout::LayoutOps& cx, const std::vector<RNode>& children,
                                   zub_spec::Proposal proposal) const override
    {
        return m_stack.measure(cx, children, proposal);
    }
    void place(zub_core::layout::LayoutOps& cx, const std::vector<RNode>& children, zub_core::layout::Rect bounds) const override
    {
        m_stack.place(cx, children, bounds);
    }
    std::optional<double> baseline(zub_core::layout::LayoutOps& cx, const std::vector<RNode>& children,
                                   zub_core::layout::Size size) const override
    {
        return m_stack.baseline(cx, children, size);
    }

private:
    zub_core::layout::StackLayout m_stack;
};

} // namespace zub_pieces::structure

#pragma once

// What a built node is: its automation identifier (on the inner piece's own
// node), its accessibility description, and native tweaks run on it.

#include <optional>
#include <utility>

#include <zub_base/shared_function.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_core/element_id/element_id.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_pieces/decorators/chain.hpp>
#include <zub_pieces/sources/sources.hpp>
#include <zub_spec/a11y.hpp>

namespace zub_pieces::decorators {

using zub_core::element_id::ElementId;
using zub_pieces::sources::TextSource;

// Fills in an accessibility description. Texts given here (fixed or
// computed) override those of `props`; a computed one is followed.
struct A11yBuilder {
    std::optional<canvas::Reactive<bool>> m_selected;
    zub_spec::A11yProps props;
    std::optional<TextSource> m_label;
    std::optional<TextSource> m_help;
    std::optional<TextSource> m_value;

    template <class T>
    A11yBuilder label(T&& text) &&
    {
        m_label = sources::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    template <class T>
    A11yBuilder help(T&& text) &&
    {
        m_help = sources::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    template <class T>
    A11yBuilder value(T&& text) &&
    {
        m_value = sources::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    A11yBuilder role(zub_spec::Role role) &&
    {
        props.role = role;
        return std::move(*this);
    }
    A11yBuilder hidden() &&
    {
        props.hidden = true;
        return std::move(*this);
    }
    template <class T>
    A11yBuilder selected(T&& state) &&
    {
        m_selected = canvas::into_reactive<bool>(std::forward<T>(state));
        return std::move(*this);
    }

    // A computed text and the patch that carries only it.
    struct DynamicText {
        TextSource source;
        zub_spec::A11yProps (*patch)(std::string text);
    };
    struct Split {
        std::vector<DynamicText> texts; // label, help, value
        zub_spec::A11yProps initial;
        std::optional<zub_base::SharedFunction<bool()>> selected;
    };
    // The initial description, read untracked, and what must be followed.
    Split split() &&;
};

NodeOp op_id(ElementId id);
NodeOp op_id_of(zub_base::SharedFunction<ElementId()> compute);
WrapOp op_a11y(zub_base::UniqueFunction<A11yBuilder(A11yBuilder)> fill);
WrapOp op_tweak(zub_base::UniqueFunction<void(RNode)> tweak);

} // namespace zub_pieces::decorators

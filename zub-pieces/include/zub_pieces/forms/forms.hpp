#pragma once

// Grouped, settings-like screens. A `Form` is a column of `FormSection`s; a
// section is a rounded card of rows with an optional title above it and an
// optional footer below. Labelled rows (`labeled`) line their labels up in
// one column across the whole form: every row's `LabeledLayout` shares the
// form's `FormLabelColumn`, found in the reactive scope's context, which
// keeps the widest label it has measured.

#include <cstddef>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <zub_core/build/build.hpp>
#include <zub_core/layout/layout.hpp>
#include <zub_pieces/sources/sources.hpp>

namespace zub_pieces::forms {

using zub_core::build::AnyPiece;
using zub_core::build::BuildCx;
using zub_core::layout::LayoutOps;
using zub_core::layout::Proposal;
using zub_core::layout::Rect;
using zub_core::layout::Size;
using zub_core::tree::RNode;
using sources::TextSource;

inline constexpr double FORM_SECTION_SPACING = 16.0;
inline constexpr double SECTION_PART_SPACING = 6.0;
inline constexpr double CARD_ROW_SPACING = 10.0;
inline constexpr double CARD_PADDING = 14.0;
inline constexpr double CARD_CORNER_RADIUS = 10.0;
inline constexpr double FOOTER_INSET = 12.0;
inline constexpr double LABEL_GAP = 12.0;
inline constexpr double STACK_TOLERANCE = 0.5;
inline constexpr double STACKED_GAP = 6.0;

// The width of a form's label column in points: shared by every labelled
// row of the form, starting at 0 and only ever growing.
class FormLabelColumn {
public:
    FormLabelColumn() : m_width(std::make_shared<double>(0.0)) {}

    double width() const { return *m_width; }
    // Takes `label_width` when it is wider than the column; answers the column's width.
    double widen(double label_width) const;

private:
    std::shared_ptr<double> m_width;
};

namespace detail {
template <class C>
std::vector<AnyPiece> into_pieces(C content)
{
    using D = std::remove_cvref_t<C>;
    if constexpr (std::is_same_v<D, std::vector<AnyPiece>>) {
        return content;
    } else {
        std::vector<AnyPiece> out;
        std::apply([&out](auto&&... piece) { (out.push_back(AnyPiece::make(std::move(piece))), ...); },
                   std::move(content));
        return out;
    }
}
} // namespace detail

class FormSection {
public:
    explicit FormSection(std::vector<AnyPiece> rows) : m_content(std::move(rows)) {}
    template <class... P>
        requires(sizeof...(P) <= 10)
    explicit FormSection(std::tuple<P...> rows) : m_content(detail::into_pieces(std::move(rows)))
    {
    }

    template <class T>
    FormSection title(T&& text) &&
    {
        m_title = sources::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    template <class T>
    FormSection footer(T&& text) &&
    {
        m_footer = sources::into_text(std::forward<T>(text));
        return std::move(*this);
    }

    RNode build(BuildCx& cx) &&;

private:
    std::vector<AnyPiece> m_content;
    std::optional<TextSource> m_title;
    std::optional<TextSource> m_footer;
};

class Form {
public:
    explicit Form(std::vector<AnyPiece> sections) : m_content(std::move(sections)) {}
    template <class... P>
        requires(sizeof...(P) <= 10)
    explicit Form(std::tuple<P...> sections) : m_content(detail::into_pieces(std::move(sections)))
    {
    }

    RNode build(BuildCx& cx) &&;

private:
    std::vector<AnyPiece> m_content;
};

inline FormSection form_section(std::vector<AnyPiece> rows) { return FormSection(std::move(rows)); }
template <class... P>
FormSection form_section(P&&... rows)
{
    return FormSection(std::tuple<std::remove_cvref_t<P>...>(std::forward<P>(rows)...));
}
inline Form form(std::vector<AnyPiece> sections) { return Form(std::move(sections)); }
template <class... P>
Form form(P&&... sections)
{
    return Form(std::tuple<std::remove_cvref_t<P>...>(std::forward<P>(sections)...));
}

// The card of a section: one child, the padded column of rows, as wide as
// the card is offered and as high as the rows need.
class SectionCardLayout final : public zub_core::layout::Layout {
public:
    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;
};

// A label and its control: side by side with the label right-aligned in the
// form's label column, or stacked (label above) when the control does not
// fit beside it. Without a shared column the row lines up with nothing.
class LabeledLayout final : public zub_core::layout::Layout {
public:
    explicit LabeledLayout(std::optional<FormLabelColumn> column = std::nullopt) : m_column(std::move(column)) {}

    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;
    std::optional<double> baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const override;

private:
    struct Measured;
    Measured measure_row(LayoutOps& cx, RNode label, RNode control, std::optional<double> width) const;

    std::optional<FormLabelColumn> m_column;
};

// Gives a built control the accessible name `name`, unless it carries an
// accessibility label of its own already; a computed name stays current.
void name_control(RNode node, TextSource name);

// A form row of a label and a control laid out by a `LabeledLayout` over the
// form's label column (none outside a form); the control is named after the label.
class Labeled {
public:
    Labeled(TextSource label, AnyPiece control) : m_label(std::move(label)), m_control(std::move(control)) {}

    RNode build(BuildCx& cx) &&;

private:
    TextSource m_label;
    AnyPiece m_control;
};

template <class T, class P>
Labeled labeled(T&& label, P&& control)
{
    return Labeled(sources::into_text(std::forward<T>(label)), AnyPiece::make(std::forward<P>(control)));
}

} // namespace zub_pieces::forms

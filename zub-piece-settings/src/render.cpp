// Rows and composed pages. Each row kind has one shape: most are the title
// column, a spacer and the control in one row that grows across.

#include <zub_piece_settings/render.hpp>

#include <cmath>
#include <limits>

#include <zub_core/build/build.hpp>
#include <zub_core/present/present.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_part_clipboard/clipboard.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/dialogs/dialogs.hpp>
#include <zub_pieces/image/image.hpp>
#include <zub_pieces/leaves/button.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/leaves/link.hpp>
#include <zub_pieces/leaves/progress.hpp>
#include <zub_pieces/leaves/text_field.hpp>
#include <zub_pieces/leaves/toggle.hpp>
#include <zub_pieces/structure/dynamic.hpp>

#include "ids.hpp"
#include "forms.hpp"

namespace zub_piece_settings {

namespace {

namespace deco = zub_pieces::decorators;
namespace leaves = zub_pieces::leaves;
using zub_core::build::BuildCx;
using zub_core::build::PieceFn;
using zub_core::tree::RNode;
using zub_pieces::containers::Column;
using zub_pieces::containers::CrossAlignment;
template <class C>
using HRow = zub_pieces::containers::Row<C>;
using Style = zub_spec::TextFontKind::Style;
using Pieces = std::vector<AnyPiece>;
using Enabled = zub_base::SharedFunction<bool()>;

leaves::Label plain(const TextSource& text)
{
    return leaves::Label(text).font(zub_spec::TextFontKind { Style::Body }).wraps(true).alignment(leaves::TextAlignment::Natural);
}

AnyPiece caption_label(const TextSource& text)
{
    return AnyPiece::make(leaves::Label(text)
                              .font(zub_spec::TextFontKind { Style::Footnote })
                              .secondary()
                              .wraps(true)
                              .alignment(leaves::TextAlignment::Natural));
}

// A sub-page in a window of its own: the window's title follows the row's
// title when the language changes.
PieceBuilder in_titled_window(TextSource title, PieceBuilder page)
{
    return PieceBuilder([title = std::move(title), page = std::move(page)] {
        forms::title_window(title);
        return page();
    });
}

AnyPiece chevron()
{
    return AnyPiece::make(leaves::Label(TextSource::fixed("\u203A")).font(zub_spec::TextFontKind { Style::Body }).secondary());
}

AnyPiece line(Pieces children, double spacing)
{
    return AnyPiece::make(HRow<Pieces>(std::move(children)).spacing(spacing).align(CrossAlignment::Center));
}

// The row's id on the piece, when it has one.
AnyPiece with_row_id(AnyPiece piece, const std::optional<ElementId>& id)
{
    if (!id)
        return piece;
    return deco::Decorated(std::move(piece)).id(*id).any();
}

// An id of the family keyed by the row's whole id text.
std::optional<ElementId> derived(const std::optional<ElementId>& id, ElementId (*make)(std::string_view))
{
    if (!id)
        return std::nullopt;
    return make(id->text());
}

ElementId value_id(std::string_view key) { return ZUB_ELEMENT_ID_KEYED("pref_value", key); }
ElementId decrement_id(std::string_view key) { return ZUB_ELEMENT_ID_KEYED("pref_decrement", key); }
ElementId increment_id(std::string_view key) { return ZUB_ELEMENT_ID_KEYED("pref_increment", key); }

// Absent is enabled; a closure is read inside the control's binding.
Enabled enabled_test(const std::optional<Reactive<bool>>& enabled)
{
    if (!enabled)
        return [] { return true; };
    Reactive<bool> copy = *enabled;
    return [copy] { return copy.get(); };
}

// The value shown by a stepper: truncated toward zero, in decimal.
std::string stepper_text(double value)
{
    if (std::isnan(value))
        return "0";
    double limited = std::clamp(std::trunc(value), static_cast<double>(std::numeric_limits<std::int64_t>::min()),
                                static_cast<double>(std::numeric_limits<std::int64_t>::max()));
    return std::to_string(static_cast<std::int64_t>(limited));
}

void run_action(const RowKind::Action& action, const TextSource& title)
{
    // An action without a confirmation runs at once.
    if (!action.confirm) {
        action.task();
        return;
    }
    // The texts as they read at the click.
    std::string message = action.confirm->initial();
    std::string heading = title.initial();
    std::optional<std::string> label;
    if (action.confirm_label)
        label = action.confirm_label->initial();
    zub_core::present::task([](Task task, std::string heading, std::string message, std::optional<std::string> label) -> zub_async::Task<void> {
        auto dialog = zub_pieces::dialogs::confirm(heading).message(message);
        if (label)
            dialog = std::move(dialog).confirm_label(*label);
        if (co_await std::move(dialog).present())
            task();
    }(action.task, std::move(heading), std::move(message), std::move(label)));
}

AnyPiece stepper_control(const RowKind::Stepper& stepper, const std::optional<ElementId>& id, Enabled enabled)
{
    Signal<double> value = stepper.value;
    double step = stepper.step;
    double min = stepper.min;
    double max = stepper.max;
    AnyPiece down = AnyPiece::make(leaves::Button(TextSource::fixed("\u2212"))
                                       .action([value, step, min] { value.set(std::max(value.get_untracked() - step, min)); })
                                       .enabled([enabled, value, min] { return enabled() && value.get() > min; }));
    AnyPiece shown = AnyPiece::make(leaves::Label(TextSource::dynamic([value] { return stepper_text(value.get()); }))
                                        .font(zub_spec::TextFontKind { Style::Body })
                                        .monospaced_digits()
                                        .wraps(true)
                                        .alignment(leaves::TextAlignment::Natural));
    AnyPiece up = AnyPiece::make(leaves::Button(TextSource::fixed("+"))
                                     .action([value, step, max] { value.set(std::min(value.get_untracked() + step, max)); })
                                     .enabled([enabled, value, max] { return enabled() && value.get() < max; }));
    Pieces parts;
    parts.push_back(with_row_id(std::move(down), derived(id, &decrement_id)));
    parts.push_back(with_row_id(std::move(shown), id));
    parts.push_back(with_row_id(std::move(up), derived(id, &increment_id)));
    return line(std::move(parts), 8.0);
}

struct RowBuilder {
    InstalledRef settings;
    const Row& row;
    std::optional<ElementId> id;
    Enabled enabled;

    AnyPiece titled(AnyPiece control) const { return trailing_row(title_column(row), std::move(control)); }

    AnyPiece operator()(const RowKind::Toggle& toggle) const
    {
        return titled(with_row_id(AnyPiece::make(leaves::Toggle(toggle.value).enabled([e = enabled] { return e(); })), id));
    }

    AnyPiece operator()(const RowKind::Choice& choice) const
    {
        AnyPiece picker = forms::picker(choice.selected, choice.labels, choice.segmented,
                                        Reactive<bool>::computed([e = enabled] { return e(); }));
        return titled(with_row_id(std::move(picker), id));
    }

    AnyPiece operator()(const RowKind::Slider& slider) const
    {
        leaves::Slider made = leaves::Slider(slider.value, slider.min, slider.max).enabled([e = enabled] { return e(); });
        if (slider.step)
            made = std::move(made).step(*slider.step);
        AnyPiece control = deco::Decorated(with_row_id(AnyPiece::make(std::move(made)), id)).min_width(200.0).max_width(200.0).any();
        if (slider.format) {
            Signal<double> value = slider.value;
            ValueFormat format = *slider.format;
            AnyPiece label = deco::Decorated(leaves::Label(TextSource::dynamic([value, format] { return format(value.get()); }))
                                                 .font(zub_spec::TextFontKind { Style::Body })
                                                 .secondary()
                                                 .monospaced_digits()
                                                 .wraps(false)
                                                 .alignment(leaves::TextAlignment::Center))
                                 .min_width(52.0)
                                 .max_width(52.0)
                                 .any();
            Pieces parts;
            parts.push_back(std::move(control));
            parts.push_back(with_row_id(std::move(label), derived(id, &value_id)));
            control = line(std::move(parts), 8.0);
        }
        return titled(std::move(control));
    }

    AnyPiece operator()(const RowKind::Stepper& stepper) const { return titled(stepper_control(stepper, id, enabled)); }

    AnyPiece operator()(const RowKind::Text& text) const
    {
        auto field = leaves::text_field(text.value).enabled([e = enabled] { return e(); });
        if (text.placeholder)
            field = std::move(field).placeholder(TextSource::dynamic(text_source_fn(*text.placeholder)));
        if (text.secure)
            field = std::move(field).secure(true).content_type(leaves::ContentType::Password);
        AnyPiece control = deco::Decorated(with_row_id(AnyPiece::make(std::move(field)), id))
                               .grow(deco::GrowAxis::Horizontal)
                               .min_width(160.0)
                               .any();
        return titled(std::move(control));
    }

    AnyPiece operator()(const RowKind::Action& action) const
    {
        Enabled running = [running = action.running] { return running && running->get(); };
        RowKind::Action copy = action;
        TextSource title = row.title;
        AnyPiece button = AnyPiece::make(leaves::Button(row.title)
                                             .style({ zub_spec::props::ButtonStyleSpec::Kind::Bordered, {} })
                                             .action([copy, title] { run_action(copy, title); })
                                             .enabled([e = enabled, running] { return e() && !running(); }));
        AnyPiece control = with_row_id(std::move(button), id);
        if (action.running) {
            Pieces parts;
            parts.push_back(AnyPiece::make(zub_pieces::structure::when([running] { return running(); },
                                                                       [] { return leaves::spinner(); })));
            parts.push_back(std::move(control));
            control = line(std::move(parts), 8.0);
        }
        if (!row.caption)
            return control;
        return trailing_row(caption_label(*row.caption), std::move(control));
    }

    AnyPiece operator()(const RowKind::Link& link) const
    {
        AnyPiece made = with_row_id(AnyPiece::make(leaves::Link(plain(row.title), link.url)), id);
        if (!row.caption)
            return made;
        return trailing_row(caption_label(*row.caption), std::move(made));
    }

    AnyPiece operator()(const RowKind::Navigate& navigate) const
    {
        Pieces parts;
        parts.push_back(title_column(row));
        parts.push_back(AnyPiece::make(leaves::spacer()));
        parts.push_back(chevron());
        std::weak_ptr<Installed> weak = settings;
        TextSource title = row.title;
        PieceBuilder page = navigate.page;
        AnyPiece tappable = deco::Decorated(HRow<Pieces>(std::move(parts)).spacing(12.0).align(CrossAlignment::Center))
                                .grow(deco::GrowAxis::Horizontal)
                                .on_tap([weak, title, page] {
                                    if (InstalledRef live = weak.lock())
                                        push_subpage(live, title.initial(), live->navigation ? page : in_titled_window(title, page));
                                })
                                .any();
        return with_row_id(std::move(tappable), id);
    }

    AnyPiece operator()(const RowKind::Value& value) const
    {
        AnyPiece part = AnyPiece::make(plain(value.text).secondary());
        if (value.copyable) {
            TextSource text = value.text;
            Pieces parts;
            parts.push_back(std::move(part));
            parts.push_back(AnyPiece::make(leaves::Button(TextSource::fixed(""))
                                               .style({ zub_spec::props::ButtonStyleSpec::Kind::Borderless, {} })
                                               .icon(zub_spec::Symbol::Copy)
                                               .icon_only()
                                               .action([text] { static_cast<void>(zub_part_clipboard::set_text(text.initial())); })));
            part = line(std::move(parts), 4.0);
        }
        return titled(with_row_id(std::move(part), id));
    }

    AnyPiece operator()(const RowKind::Note&) const { return with_row_id(caption_label(row.title), id); }

    AnyPiece operator()(const RowKind::Custom& custom) const { return with_row_id(custom.build(), id); }
};

} // namespace

AnyPiece text_label(const TextSource& text) { return AnyPiece::make(plain(text)); }

AnyPiece title_column(const Row& row)
{
    if (!row.caption)
        return text_label(row.title);
    Pieces parts;
    parts.push_back(text_label(row.title));
    parts.push_back(caption_label(*row.caption));
    return AnyPiece::make(Column<Pieces>(std::move(parts)).spacing(2.0).align(CrossAlignment::Start));
}

AnyPiece trailing_row(AnyPiece title, AnyPiece control)
{
    // The title gives way before the control does: a row squeezes its later
    // children first, so the title takes what the control leaves (at most 360
    // points, drawn from the leading edge) in place of a spacer beside it.
    Pieces parts;
    parts.push_back(deco::Decorated(deco::Decorated(std::move(title)).max_width(360.0).any()).grow(deco::GrowAxis::Horizontal).any());
    parts.push_back(std::move(control));
    return deco::Decorated(HRow<Pieces>(std::move(parts)).spacing(12.0).align(CrossAlignment::Center)).grow(deco::GrowAxis::Horizontal).any();
}

AnyPiece row_piece(InstalledRef settings, const Row& row)
{
    // Each kind of row has its own builder.
    RowBuilder builder { std::move(settings), row, row.id, enabled_test(row.enabled) };
    return std::visit(builder, row.kind.value);
}

std::optional<AnyPiece> section_piece(InstalledRef settings, const Section& section, Shown)
{
    // The predicates are asked once, now.
    Pieces rows;
    for (const Row& row : section.rows)
        if (row.shown())
            rows.push_back(row_piece(settings, row));
    // A section without rows is not shown.
    if (rows.empty())
        return std::nullopt;
    // Its title and footer.
    std::optional<TextSource> title;
    if (section.title_text)
        title = TextSource::dynamic(text_source_fn(*section.title_text));
    std::optional<TextSource> footer;
    if (section.footer_text)
        footer = TextSource::dynamic(text_source_fn(*section.footer_text));
    return forms::form_section(std::move(rows), std::move(title), std::move(footer));
}

AnyPiece composed_group_form(InstalledRef settings, const Group& group, Shown shown)
{
    // The group's sections.
    Pieces parts;
    for (const Section& section : group.sections)
        if (std::optional<AnyPiece> built = section_piece(settings, section, shown))
            parts.push_back(std::move(*built));
    // Its custom piece below them.
    if (group.custom)
        parts.push_back((*group.custom)());
    // As a form.
    return deco::Decorated(forms::form(std::move(parts))).id(ZUB_ELEMENT_ID_KEYED("prefs_group", group.id)).any();
}

AnyPiece group_root_row(const Group& group, zub_base::SharedFunction<void(std::string_view)> select)
{
    // The title, with the summary under it.
    AnyPiece title = text_label(group.title);
    if (group.summary_text) {
        Pieces lines;
        lines.push_back(std::move(title));
        lines.push_back(caption_label(*group.summary_text));
        title = AnyPiece::make(Column<Pieces>(std::move(lines)).spacing(2.0).align(CrossAlignment::Start));
    }
    // Always 24 × 24, so that every title lines up.
    AnyPiece icon = deco::Decorated(leaves::spacer()).frame(24.0, 24.0).any();
    if (const auto* symbol = std::get_if<zub_spec::Symbol>(&group.icon_value.value)) {
        if (std::optional<std::string> svg = zub_spec::outline_svg(*symbol))
            icon = deco::Decorated(zub_pieces::image::image(zub_spec::ImageSource::bytes(zub_spec::Bytes(svg->begin(), svg->end()))).template_image()).frame(24.0, 24.0).any();
    } else if (const auto* image = std::get_if<zub_spec::resource::ImageName>(&group.icon_value.value)) {
        icon = deco::Decorated(zub_pieces::image::image(zub_spec::ImageSource::named(image->text())).template_image()).frame(24.0, 24.0).any();
    }
    // Icon, title and chevron in a line.
    Pieces parts;
    parts.push_back(std::move(icon));
    parts.push_back(std::move(title));
    parts.push_back(AnyPiece::make(leaves::spacer()));
    parts.push_back(chevron());
    // A tap selects the group.
    std::string id = group.id;
    return deco::Decorated(HRow<Pieces>(std::move(parts)).spacing(12.0).align(CrossAlignment::Center))
        .grow(deco::GrowAxis::Horizontal)
        .on_tap([select, id] {
            if (select)
                select(id);
        })
        .id(ZUB_ELEMENT_ID_KEYED("prefs_group", id))
        .any();
}

AnyPiece hugging_scroll(AnyPiece content)
{
    return AnyPiece::make(PieceFn([content = std::move(content)](BuildCx& cx) mutable {
        static const auto layout = std::make_shared<HuggingScrollLayout>();
        RNode scroll = cx.native("zub.scroll", zub_spec::props::ScrollProps {}, layout, zub_core::layout::Flex {}, true);
        BuildCx inner(scroll);
        static_cast<void>(zub_core::build::build(std::move(content), inner));
        return scroll;
    }));
}

zub_geometry::Size HuggingScrollLayout::measure(zub_core::layout::LayoutOps& cx, const std::vector<zub_core::tree::RNode>& children,
                                                zub_spec::Proposal proposal) const
{
    if (children.empty())
        return { proposal.width.value_or(0.0), 0.0 };
    zub_geometry::Size child = cx.measure_child(children.front(), { proposal.width, std::nullopt });
    double width = proposal.width.value_or(child.width);
    double height = proposal.height ? std::min(child.height, *proposal.height) : child.height;
    return { width, height };
}

void HuggingScrollLayout::place(zub_core::layout::LayoutOps& cx, const std::vector<zub_core::tree::RNode>& children,
                                zub_geometry::Rect bounds) const
{
    if (children.empty())
        return;
    // The child is measured at the full width.
    double width = bounds.width;
    zub_geometry::Size child = cx.measure_child(children.front(), { width, std::nullopt });
    // The scroll bar must not cover the content.
    if (child.height > bounds.height) {
        double inset = cx.scroll_bar_inset(true);
        if (inset > 0) {
            width = std::max(bounds.width - inset, 0.0);
            child = cx.measure_child(children.front(), { width, std::nullopt });
        }
    }
    // It fills the view at least, and scrolls where taller.
    double height = std::max(child.height, bounds.height);
    cx.place_child(children.front(), { 0.0, 0.0, width, height });
    cx.set_scroll_content({ width, height });
}

} // namespace zub_piece_settings

#include <zub_pieces/leaves/label.hpp>

#include <zub_base/log.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_pieces/leaves/link.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_spec/markdown.hpp>
#include <zub_spec/styled.hpp>

namespace zub_pieces::leaves {

namespace props = zub_spec::props;

namespace {

void patch_node(RNode node, std::any patch, bool remeasure)
{
    zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.patch(node, std::move(patch), remeasure); });
}

} // namespace

// ---- TextBuilder

TextBuilder TextBuilder::styled(std::string_view text, zub_spec::TextRun run)
{
    run.start = m_text.size();
    m_text.append(text);
    run.end = m_text.size();
    run.font.kind = m_base;
    m_runs.push_back(std::move(run));
    return std::move(*this);
}

TextBuilder TextBuilder::text(std::string_view text) &&
{
    m_text.append(text);
    return std::move(*this);
}

TextBuilder TextBuilder::strong(std::string_view text) &&
{
    zub_spec::TextRun run;
    run.font.weight = zub_spec::FontWeight::Bold;
    return styled(text, std::move(run));
}

TextBuilder TextBuilder::emphasis(std::string_view text) &&
{
    zub_spec::TextRun run;
    run.font.italic = true;
    return styled(text, std::move(run));
}

TextBuilder TextBuilder::code(std::string_view text) &&
{
    zub_spec::TextRun run;
    run.font.monospaced = true;
    return styled(text, std::move(run));
}

TextBuilder TextBuilder::underline(std::string_view text) &&
{
    zub_spec::TextRun run;
    run.underline = zub_spec::Underline::Single;
    return styled(text, std::move(run));
}

TextBuilder TextBuilder::strikethrough(std::string_view text) &&
{
    zub_spec::TextRun run;
    run.strikethrough = true;
    return styled(text, std::move(run));
}

TextBuilder TextBuilder::colored(std::string_view text, Color color) &&
{
    zub_spec::TextRun run;
    run.color = color;
    return styled(text, std::move(run));
}

TextBuilder TextBuilder::sized(std::string_view text, double scale) &&
{
    zub_spec::TextRun run;
    run.font.scale = scale;
    return styled(text, std::move(run));
}

TextBuilder TextBuilder::highlight(std::string_view text, Color color) &&
{
    zub_spec::TextRun run;
    run.background = color;
    run.color = props::ButtonStyleSpec::on_tint(color);
    return styled(text, std::move(run));
}

TextBuilder TextBuilder::link(std::string_view text, std::string_view target) &&
{
    zub_spec::TextRun run;
    run.link = std::string(target);
    return styled(text, std::move(run));
}

// ---- Label setters

Label Label::runs(std::vector<zub_spec::TextRun> runs) &&
{
    m_runs = std::move(runs);
    return std::move(*this);
}

Label Label::runs_from(TextBuilder builder) &&
{
    m_text = sources::TextSource::fixed(std::move(builder.m_text));
    m_runs = std::move(builder.m_runs);
    return std::move(*this);
}

Label Label::preset(const LabelPreset& preset) &&
{
    if (preset.color)
        m_color = canvas::Reactive<Color>(*preset.color);
    m_font = preset.font;
    m_scale = preset.scale;
    m_italic = m_italic || preset.italic;
    m_monospaced_digits = m_monospaced_digits || preset.monospaced_digits;
    m_monospaced = m_monospaced || preset.monospaced;
    if (preset.secondary)
        m_secondary = true;
    if (preset.single_line)
        m_wraps = false;
    if (preset.weight)
        m_weight = preset.weight;
    return std::move(*this);
}

#define ZUB_LABEL_SETTER(name, type, field) \
    Label Label::name(type value) &&        \
    {                                       \
        field = std::move(value);           \
        return std::move(*this);            \
    }

ZUB_LABEL_SETTER(font, FontChoice, m_font)
ZUB_LABEL_SETTER(scale, double, m_scale)
ZUB_LABEL_SETTER(italic, bool, m_italic)
ZUB_LABEL_SETTER(monospaced_digits, bool, m_monospaced_digits)
ZUB_LABEL_SETTER(monospaced, bool, m_monospaced)
ZUB_LABEL_SETTER(markdown, bool, m_markdown)
ZUB_LABEL_SETTER(on_link, LinkCallback, m_on_link)
ZUB_LABEL_SETTER(lines, std::uint32_t, m_lines)
ZUB_LABEL_SETTER(wraps, bool, m_wraps)
ZUB_LABEL_SETTER(secondary, bool, m_secondary)
ZUB_LABEL_SETTER(alignment, TextAlignment, m_alignment)

#undef ZUB_LABEL_SETTER

Label Label::weight(zub_spec::FontWeight weight) &&
{
    m_weight = weight;
    return std::move(*this);
}

zub_spec::TextFont Label::text_font() const
{
    return zub_spec::TextFont { m_font, m_scale, m_italic, m_monospaced_digits, m_monospaced, m_weight };
}

std::optional<std::uint32_t> max_lines_of(bool wraps, std::uint32_t lines)
{
    if (!wraps)
        return std::nullopt;
    return lines;
}

// ---- Build

RNode Label::build(BuildCx& cx) &&
{
    std::string text = m_text.initial();
    std::string shown;
    std::vector<zub_spec::TextRun> runs;
    if (m_markdown) {
        zub_spec::markdown::Parsed parsed = zub_spec::markdown::parse(text, m_font);
        shown = std::move(parsed.text);
        runs = std::move(parsed.runs);
    } else {
        shown = text;
        runs = m_runs;
    }
    if (auto valid = zub_spec::runs_are_valid(shown, runs); valid.is_error()) {
        ZUB_WARN("zub_pieces::leaves", "label runs ignored \u2014 {}; the text renders unstyled", valid.error());
        runs.clear();
    }

    props::LabelProps record;
    record.text = std::move(shown);
    record.runs = std::move(runs);
    if (m_color)
        record.color = m_color->get_untracked();
    record.font = text_font();
    record.secondary = m_secondary;
    record.max_lines = max_lines_of(m_wraps, m_lines);
    record.alignment = m_alignment;
    RNode node = cx.leaf("zub.label", record, zub_core::build::Flex {});

    bool own_link = std::any_of(m_runs.begin(), m_runs.end(), [](const zub_spec::TextRun& r) { return r.link.has_value(); });
    if (m_markdown || m_on_link || own_link) {
        cx.on(node, [on_link = m_on_link](const zub_spec::Event& event) {
            const auto* clicked = event.get_if<zub_spec::events::LinkClicked>();
            if (!clicked)
                return;
            if (on_link)
                on_link(clicked->target);
            else
                open_link(clicked->target);
        });
    }

    sources::TextPatchMaker make_patch;
    if (m_markdown) {
        make_patch = [base = m_font](std::string next) -> std::any {
            zub_spec::markdown::Parsed parsed = zub_spec::markdown::parse(next, base);
            return props::LabelPatch { props::LabelPatch::Runs { std::move(parsed.text), std::move(parsed.runs) } };
        };
    } else {
        make_patch = [](std::string next) -> std::any {
            return props::LabelPatch { props::LabelPatch::Text { std::move(next) } };
        };
    }
    std::move(m_text).bind_to(node, std::move(make_patch), true);

    if (m_color && m_color->is_dynamic()) {
        zub_reactive::bind([color = m_color->callback()] { return color(); },
                           [node](Color next) {
                               patch_node(node, props::LabelPatch { props::LabelPatch::TextColor { next } }, false);
                           });
    }
    return node;
}

} // namespace zub_pieces::leaves

#pragma once

// The text leaf: a plain text, a text with styled runs (byte ranges of its
// UTF-8 text, the unit the toolkit's text layout uses), or short inline
// Markdown. A label may follow a computed text and colour, and it opens the
// links inside its text when the toolkit reports one activated. TextBuilder
// assembles a text and its runs piece by piece.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_geometry/color.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_pieces/sources/sources.hpp>
#include <zub_spec/font.hpp>
#include <zub_spec/props.hpp>
#include <zub_spec/text_run.hpp>

namespace zub_pieces::leaves {

using zub_core::build::BuildCx;
using zub_core::tree::RNode;
using zub_geometry::Color;
using FontChoice = zub_spec::TextFontKind;
using TextAlignment = zub_spec::props::LabelAlignment;
using LinkCallback = zub_base::SharedFunction<void(std::string_view)>;

// A set of label settings applied in one step.
struct LabelPreset {
    std::optional<Color> color {};
    FontChoice font {};
    double scale = 1.0;
    bool italic = false;
    bool monospaced_digits = false;
    bool monospaced = false;
    bool secondary = false;
    bool single_line = false;
    std::optional<zub_spec::FontWeight> weight {};
};

class TextBuilder {
public:
    explicit TextBuilder(FontChoice base = {}) : m_base(std::move(base)) {}

    TextBuilder text(std::string_view text) &&;
    TextBuilder strong(std::string_view text) &&;
    TextBuilder emphasis(std::string_view text) &&;
    TextBuilder code(std::string_view text) &&;
    TextBuilder underline(std::string_view text) &&;
    TextBuilder strikethrough(std::string_view text) &&;
    TextBuilder colored(std::string_view text, Color color) &&;
    // `scale` is a factor of the font's point size.
    TextBuilder sized(std::string_view text, double scale) &&;
    // The background in `color`, the text black or white, whichever reads better on it.
    TextBuilder highlight(std::string_view text, Color color) &&;
    TextBuilder link(std::string_view text, std::string_view target) &&;

    const std::string& built_text() const { return m_text; }
    const std::vector<zub_spec::TextRun>& built_runs() const { return m_runs; }

private:
    friend class Label;
    TextBuilder styled(std::string_view text, zub_spec::TextRun run);

    FontChoice m_base;
    std::string m_text;
    std::vector<zub_spec::TextRun> m_runs;
};

class Label {
public:
    explicit Label(sources::TextSource text) : m_text(std::move(text)) {}

    // A fixed colour, a colour signal or a callback returning one.
    template <class C>
    Label color(C&& color) &&
    {
        m_color = canvas::into_reactive<Color>(std::forward<C>(color));
        return std::move(*this);
    }
    Label runs(std::vector<zub_spec::TextRun> runs) &&;
    // The builder's text (fixed) and runs replace the label's.
    Label runs_from(TextBuilder builder) &&;
    Label preset(const LabelPreset& preset) &&;
    Label font(FontChoice font) &&;
    Label scale(double scale) &&;
    Label italic(bool on = true) &&;
    Label monospaced_digits(bool on = true) &&;
    Label monospaced(bool on = true) &&;
    Label weight(zub_spec::FontWeight weight) &&;
    Label markdown(bool on = true) &&;
    // Activated links go to `callback` instead of being opened.
    Label on_link(LinkCallback callback) &&;
    // The most lines shown when wrapping; 0, the default, is no limit.
    Label lines(std::uint32_t lines) &&;
    // False shows one line cut at the end; true, the default, wraps up to `lines`.
    Label wraps(bool wraps) &&;
    Label secondary(bool on = true) &&;
    Label alignment(TextAlignment alignment) &&;

    RNode build(BuildCx& cx) &&;

private:
    friend class Link;
    zub_spec::TextFont text_font() const;

    sources::TextSource m_text;
    std::optional<canvas::Reactive<Color>> m_color;
    FontChoice m_font {};
    double m_scale = 1.0;
    bool m_italic = false;
    bool m_monospaced_digits = false;
    bool m_monospaced = false;
    std::optional<zub_spec::FontWeight> m_weight;
    std::vector<zub_spec::TextRun> m_runs;
    bool m_markdown = false;
    LinkCallback m_on_link;
    std::uint32_t m_lines = 0;
    bool m_wraps = true;
    bool m_secondary = false;
    TextAlignment m_alignment = TextAlignment::Natural;
};

template <class T>
Label label(T&& text)
{
    return Label(sources::into_text(std::forward<T>(text)));
}

// The label's line settings in the node's record: one line cut at the end,
// or wrapped up to a number of lines (0 for any number).
std::optional<std::uint32_t> max_lines_of(bool wraps, std::uint32_t lines);

} // namespace zub_pieces::leaves

#pragma once

// Drawings painted without a window: bitmaps on a thread of the off-screen
// painting pool, PDF documents at once. A paint on another thread takes what
// only the main thread may make with it: the fonts of its text, resolved
// through the canvas's font rules, and references to the bitmaps it draws.

#include <pango/pango.h>

#include <optional>
#include <string>
#include <vector>

#include <zub_spec/draw_op.hpp>
#include <zub_spec/font.hpp>

namespace zub_toolkit_gtk::detail {

// A text operation's font: equal when size, italic flag, family and weight are.
struct FontKey {
    double size = 0;
    bool italic = false;
    std::optional<std::string> family;
    std::optional<zub_spec::FontWeight> weight;
    friend bool operator==(const FontKey&, const FontKey&) = default;
};

// The font installed for this paint on the current thread; null when none.
const PangoFontDescription* offscreen_font(const zub_spec::CanvasFont& font, double size);

// The fonts and images of a drawing, gathered on the main thread in one
// pass, each distinct font and bitmap once in order of first use.
class OffscreenResources {
public:
    static OffscreenResources collect(const std::vector<zub_spec::DrawOp>& ops);
    OffscreenResources() = default;
    OffscreenResources(OffscreenResources&&) noexcept;
    OffscreenResources& operator=(OffscreenResources&&) = delete;
    OffscreenResources(const OffscreenResources&) = delete;
    ~OffscreenResources();

    std::size_t font_count() const { return m_fonts.size(); }
    std::size_t image_count() const { return m_images.size(); }

    // Installs fonts and images on the calling thread for the paint, then
    // removes what it installed.
    template <class F>
    void with_installed(F&& paint)
    {
        install();
        struct Removal {
            OffscreenResources* self;
            ~Removal() { self->remove(); }
        } removal { this };
        paint();
    }

private:
    void install();
    void remove();
    std::vector<std::pair<FontKey, PangoFontDescription*>> m_fonts;
    std::vector<std::pair<std::uint64_t, void*>> m_images; // cairo surfaces, one reference each
};

} // namespace zub_toolkit_gtk::detail

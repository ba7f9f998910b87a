// The text area. Its size comes from its content laid out with Pango at the
// proposed width, between a minimum and a maximum number of lines; beyond
// the maximum it scrolls. GTK 4.8 has no spell checking, so that flag is only
// kept.

#include "textarea.hpp"
#include "owned.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <zub_base/g_object.hpp>
#include <zub_spec/event.hpp>

namespace zub_toolkit_gtk {

using namespace detail;
namespace props = zub_spec::props;

namespace {

constexpr const char* AREA_KEY = "zub-text-area";
constexpr int INSET = 6; // on every side of the text
constexpr double FONT_PX = 13;

struct TAState {
    NodeId node;
    GtkWidget* text_view = nullptr;
    GtkWidget* placeholder = nullptr;
    double line_height = 16.9;
    std::uint32_t min_lines = 0;
    std::uint32_t max_lines = 0;
    bool submit_on_return = false;
    bool spell_check = false;
    bool editable = true;
    bool selectable = true;
};

TAState* state(GtkWidget* scroll)
{
    return scroll ? static_cast<TAState*>(g_object_get_data(G_OBJECT(scroll), AREA_KEY)) : nullptr;
}

std::string buffer_text(GtkTextBuffer* buffer)
{
    GtkTextIter start;
    GtkTextIter end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    zub_base::OwnedString text(gtk_text_buffer_get_text(buffer, &start, &end, FALSE));
    return text ? text.get() : "";
}

PangoLayout* text_layout(GtkWidget* text_view, const std::string& text)
{
    PangoLayout* layout = gtk_widget_create_pango_layout(text_view, text.c_str());
    OwnedFontDescription font(
        pango_font_description_copy(pango_context_get_font_description(pango_layout_get_context(layout))));
    pango_font_description_set_absolute_size(font.get(), FONT_PX * PANGO_SCALE);
    pango_layout_set_font_description(layout, font.get());
    return layout;
}

double default_line_height(GtkWidget* text_view)
{
    auto layout = zub_base::adopt_object(text_layout(text_view, "X"));
    int h = 0;
    pango_layout_get_pixel_size(layout.get(), nullptr, &h);
    return h > 0 ? h : 16.9;
}

void set_editing(TAState& s, bool editable, bool selectable)
{
    s.editable = editable;
    s.selectable = selectable;
    gtk_text_view_set_editable(GTK_TEXT_VIEW(s.text_view), editable);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(s.text_view), editable);
    // Text that can be neither edited nor selected takes no pointer or focus.
    bool reachable = editable || selectable;
    gtk_widget_set_can_target(s.text_view, reachable);
    gtk_widget_set_focusable(s.text_view, reachable);
}

} // namespace

GtkWidget* make_text_area(const props::TextAreaProps& p, NodeId node)
{
    auto* s = new TAState();
    s->node = node;
    s->min_lines = p.min_lines;
    s->max_lines = p.max_lines;
    s->submit_on_return = p.submit_on_return;
    s->spell_check = p.spell_check;

    GtkWidget* scroll = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroll), TRUE);
    gtk_scrolled_window_set_has_frame(GTK_SCROLLED_WINDOW(scroll), TRUE);

    GtkWidget* view = gtk_text_view_new();
    s->text_view = view;
    GtkTextView* tv = GTK_TEXT_VIEW(view);
    gtk_text_view_set_wrap_mode(tv, GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(tv, INSET);
    gtk_text_view_set_right_margin(tv, INSET);
    gtk_text_view_set_top_margin(tv, INSET);
    gtk_text_view_set_bottom_margin(tv, INSET);
    gtk_text_view_set_accepts_tab(tv, FALSE);
    set_css(view, "textview { font-size: 13px; }");
    set_editing(*s, p.editable, p.selectable);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(tv);
    if (!p.text.empty())
        gtk_text_buffer_set_text(buffer, p.text.c_str(), static_cast<int>(p.text.size()));
    s->line_height = default_line_height(view);

    s->placeholder = gtk_label_new(p.placeholder.c_str());
    gtk_widget_add_css_class(s->placeholder, "dim-label");
    set_css(s->placeholder, "label { font-size: 13px; opacity: 0.55; }");
    gtk_widget_set_can_target(s->placeholder, FALSE);
    gtk_widget_set_size_request(s->placeholder, 320, static_cast<int>(std::ceil(s->line_height)));
    gtk_label_set_xalign(GTK_LABEL(s->placeholder), 0);
    gtk_label_set_ellipsize(GTK_LABEL(s->placeholder), PANGO_ELLIPSIZE_END);
    gtk_widget_set_visible(s->placeholder, p.text.empty());
    gtk_text_view_add_overlay(tv, s->placeholder, INSET, INSET);

    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroll), view);
    g_object_set_data_full(G_OBJECT(scroll), AREA_KEY, s, [](gpointer d) { delete static_cast<TAState*>(d); });
    slots().targets.insert(key(scroll), node);

    TAState* st = s;
    connect<void(GtkTextBuffer*)>(scroll, buffer, "changed", [st](GtkTextBuffer* b) {
        std::string text = buffer_text(b);
        gtk_widget_set_visible(st->placeholder, text.empty());
        emit(st->node, zub_spec::events::TextChanged { std::move(text) });
    });
    // Return submits when asked to; Shift+Return still breaks the line.
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    connect<gboolean(GtkEventControllerKey*, guint, guint, GdkModifierType)>(
        scroll, keys, "key-pressed", [st](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state) {
            bool enter = keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter;
            if (!enter || !st->submit_on_return || (state & GDK_SHIFT_MASK))
                return gboolean { FALSE };
            emit(st->node, zub_spec::events::Submitted {});
            return gboolean { TRUE };
        });
    gtk_widget_add_controller(view, keys);
    return scroll;
}

bool text_area_update(GtkWidget* scroll, const std::any& patch)
{
    TAState* s = state(scroll);
    const auto* p = std::any_cast<props::TextAreaPatch>(&patch);
    if (!s || !p)
        return false;
    PatchScope quiet(scroll);
    GtkTextView* tv = GTK_TEXT_VIEW(s->text_view);
    if (const auto* t = std::get_if<props::TextAreaPatch::Text>(&p->value)) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(tv);
        if (buffer_text(buffer) == t->text)
            return true;
        gtk_text_buffer_set_text(buffer, t->text.c_str(), static_cast<int>(t->text.size()));
        gtk_widget_set_visible(s->placeholder, t->text.empty());
    } else if (const auto* e = std::get_if<props::TextAreaPatch::Editable>(&p->value)) {
        set_editing(*s, e->editable, s->selectable);
    } else if (const auto* sel = std::get_if<props::TextAreaPatch::Selectable>(&p->value)) {
        set_editing(*s, s->editable, sel->selectable);
    } else if (const auto* sp = std::get_if<props::TextAreaPatch::SpellCheck>(&p->value)) {
        s->spell_check = sp->spell_check;
    }
    return true;
}

zub_geometry::Size text_area_measure(GtkWidget* scroll, std::optional<double> proposed)
{
    double width = proposed ? std::max(*proposed, 120.0) : 300.0;
    TAState* s = state(scroll);
    if (!s)
        return { width, 44 };
    double lh = s->line_height;
    double minimum = lh * s->min_lines + 2 * INSET;
    // A maximum below the minimum counts as the minimum.
    double maximum = s->max_lines ? std::max(lh * s->max_lines + 2 * INSET, minimum)
                                  : std::numeric_limits<double>::infinity();
    std::string text = buffer_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(s->text_view)));
    auto layout = zub_base::adopt_object(text_layout(s->text_view, text));
    pango_layout_set_width(layout.get(), static_cast<int>(std::max(width - 2 * INSET, 1.0) * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    int used = 0;
    pango_layout_get_pixel_size(layout.get(), nullptr, &used);
    // The text view shows a last, empty line after a final line break; Pango does not count it.
    if (!text.empty() && text.back() == '\n')
        used += static_cast<int>(std::ceil(lh));
    double height = std::ceil(std::min(maximum, std::max(used + 2.0 * INSET, minimum)));
    return { width, height };
}

std::optional<TextAreaReading> text_area_reading(GtkWidget* scroll)
{
    TAState* s = state(scroll);
    if (!s)
        return std::nullopt;
    return TextAreaReading { s->text_view, s->placeholder,
                             buffer_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(s->text_view))), s->line_height,
                             s->spell_check };
}

} // namespace zub_toolkit_gtk

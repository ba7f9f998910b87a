// Realisation, patches and measurement of the built-in kinds.

#include "canvas.hpp"
#include "canvas_input.hpp"
#include "internal.hpp"
#include "lists/lists.hpp"
#include "lists/sidebar.hpp"
#include "nav.hpp"
#include "owned.hpp"
#include "picker.hpp"
#include "split.hpp"
#include "state.hpp"
#include "textarea.hpp"

#include <algorithm>
#include <cmath>
#include <unistd.h>

#include <zub_base/g_object.hpp>
#include <zub_base/log.hpp>
#include <zub_base/panic.hpp>
#include <zub_spec/kinds.hpp>
#include <zub_spec/placeholder.hpp>
#include <zub_spec/scroll_report.hpp>

namespace zub_toolkit_gtk {

using namespace detail;
using zub_geometry::Size;
namespace props = zub_spec::props;

std::string placeholder_text(std::string_view kind)
{
    return std::string("\u27E8") + std::string(kind) + "\u27E9";
}

namespace detail {

void apply_label_look(GtkWidget* label, const LabelLook& look)
{
    bool links = std::any_of(look.runs.begin(), look.runs.end(),
                             [&](const zub_spec::TextRun& r) { return r.link.has_value(); });
    if (links)
        gtk_label_set_markup(GTK_LABEL(label), link_markup(look.text, look.runs).c_str());
    else
        gtk_label_set_text(GTK_LABEL(label), look.text.c_str());
    OwnedAttrList attrs(label_attributes(look.text, look.font, look.color, look.runs));
    gtk_label_set_attributes(GTK_LABEL(label), attrs.get());
    if (look.secondary && !look.color)
        gtk_widget_add_css_class(label, "dim-label");
    else
        gtk_widget_remove_css_class(label, "dim-label");
    // GTK labels follow links without being selectable; a selectable label
    // would select all its text when it takes the focus.
    slots().linked_labels.insert(key(label), links);
    gtk_label_set_selectable(GTK_LABEL(label), slots().selectable_labels.get(key(label)).value_or(false));
    slots().label_looks.insert(key(label), look);
}

// A renderer's own view (a web view) reports the keyboard focus on it or
// inside it, as a field does; a view handed on to another node reports for
// that one.
void report_native_focus(GtkWidget* w, NodeId node)
{
    if (!w)
        return;
    slots().native_nodes.insert(key(w), node);
    if (g_object_get_data(G_OBJECT(w), "zub-native-focus"))
        return;
    g_object_set_data(G_OBJECT(w), "zub-native-focus", GINT_TO_POINTER(1));
    NativeHandle h = key(w);
    GtkEventController* focus = gtk_event_controller_focus_new();
    connect<void(GtkEventControllerFocus*)>(w, focus, "enter", [h](GtkEventControllerFocus*) {
        if (auto node = slots().native_nodes.get(h))
            emit_focus(*node, true);
    });
    connect<void(GtkEventControllerFocus*)>(w, focus, "leave", [h](GtkEventControllerFocus*) {
        if (auto node = slots().native_nodes.get(h))
            emit_focus(*node, false);
    });
    gtk_widget_add_controller(w, focus);
}

} // namespace detail

namespace {

GtkWidget* placeholder_view(std::string_view kind)
{
    zub_spec::placeholder::report(kind, TOOLKIT_KEY);
    GtkWidget* label = gtk_label_new(placeholder_text(kind).c_str());
    g_object_set_data(G_OBJECT(label), "zub-placeholder", GINT_TO_POINTER(1));
    return label;
}

GtkWidget* make_container(const std::any& record)
{
    GtkWidget* view = flipped_new();
    attach_container_input(view);
    if (auto* p = std::any_cast<props::ContainerProps>(&record)) {
        if (p->surface_style == 0) {
            set_section_card(view, p->corner_radius);
        } else {
            bool has_fill = p->background.has_value() || p->corner_radius > 0;
            if (has_fill || p->clip)
                set_surface(view, p->background, p->clip || !has_fill, p->corner_radius);
        }
    }
    return view;
}

GtkWidget* make_label(const props::LabelProps& p, NodeId node)
{
    GtkWidget* label = gtk_label_new(nullptr);
    slots().targets.insert(key(label), node);
    float xalign = p.alignment == props::LabelAlignment::Center ? 0.5f
                 : p.alignment == props::LabelAlignment::Right  ? 1.0f
                                                                : 0.0f;
    gtk_label_set_xalign(GTK_LABEL(label), xalign);
    gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_justify(GTK_LABEL(label), p.alignment == props::LabelAlignment::Center ? GTK_JUSTIFY_CENTER
                                            : p.alignment == props::LabelAlignment::Right ? GTK_JUSTIFY_RIGHT
                                                                                          : GTK_JUSTIFY_LEFT);
    if (!p.max_lines) {
        gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    } else {
        gtk_label_set_wrap(GTK_LABEL(label), TRUE);
        gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
        if (*p.max_lines > 0) {
            gtk_label_set_lines(GTK_LABEL(label), static_cast<int>(std::min<std::uint32_t>(*p.max_lines, G_MAXINT)));
            gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
        }
    }
    connect<gboolean(GtkLabel*, const char*)>(label, "activate-link", [node](GtkLabel*, const char* uri) {
        emit(node, zub_spec::events::LinkClicked { uri ? uri : "" });
        return gboolean { TRUE };
    });
    apply_label_look(label, LabelLook { p.text, p.runs, p.font, p.color, p.secondary });
    return label;
}

GtkWidget* make_button(const props::ButtonProps& p, NodeId node)
{
    GtkWidget* button = gtk_button_new();
    slots().targets.insert(key(button), node);
    slots().button_contents.insert(key(button), props::ButtonContent { p.title, p.image, p.placement });
    apply_button_style(button, p.style);
    gtk_widget_set_sensitive(button, p.enabled);
    set_button_selected(button, p.selected);
    connect<void(GtkButton*)>(button, "clicked", [node](GtkButton* b) {
        emit(node, zub_spec::events::Pressed {});
        // The engine, not the click, decides a selectable button's state.
        auto* w = GTK_WIDGET(b);
        if (auto selected = slots().button_selected.get(key(w)))
            set_button_selected(w, *selected);
    });
    return button;
}

GtkWidget* make_toggle(const props::ToggleProps& p, NodeId node)
{
    GtkWidget* toggle = gtk_switch_new();
    slots().targets.insert(key(toggle), node);
    gtk_switch_set_active(GTK_SWITCH(toggle), p.on);
    gtk_widget_set_sensitive(toggle, p.enabled);
    gtk_widget_set_halign(toggle, GTK_ALIGN_START);
    gtk_widget_set_valign(toggle, GTK_ALIGN_START);
    connect<void(GObject*, GParamSpec*)>(toggle, "notify::active", [node](GObject* object, GParamSpec*) {
        emit(node, zub_spec::events::Toggled { gtk_switch_get_active(GTK_SWITCH(object)) != FALSE });
    });
    return toggle;
}

struct SliderInput {
    bool pressed = false;
    bool keyboard = false;
};

GtkWidget* make_slider(const props::SliderProps& p, NodeId node)
{
    double span = p.max - p.min;
    double step = p.step.value_or(span > 0 ? span / 100 : 0.01);
    GtkAdjustment* adjustment = gtk_adjustment_new(p.value, p.min, p.max, step, step * 10, 0);
    GtkWidget* slider = gtk_scale_new(GTK_ORIENTATION_HORIZONTAL, adjustment);
    slots().targets.insert(key(slider), node);
    gtk_scale_set_draw_value(GTK_SCALE(slider), FALSE);
    gtk_widget_set_sensitive(slider, p.enabled);
    auto input = std::make_shared<SliderInput>();
    connect<void(GtkRange*)>(slider, "value-changed", [node, input](GtkRange* range) {
        double v = gtk_range_get_value(range);
        emit(node, zub_spec::events::ValueChanged { v });
        // A keyboard step settles at once; a drag settles when the button comes up.
        if (input->keyboard)
            emit(node, zub_spec::events::ValueCommitted { v });
    });
    GtkEventController* legacy = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(legacy, GTK_PHASE_CAPTURE);
    connect<gboolean(GtkEventControllerLegacy*, GdkEvent*)>(
        slider, legacy, "event", [node, input, slider](GtkEventControllerLegacy*, GdkEvent* event) {
            switch (gdk_event_get_event_type(event)) {
            case GDK_BUTTON_PRESS: input->pressed = true; break;
            case GDK_BUTTON_RELEASE:
                if (input->pressed) {
                    input->pressed = false;
                    // After GTK's own handling of the release has moved the value.
                    NativeHandle h = key(slider);
                    add_idle([node, h, slider] {
                        if (slots().targets.contains(h))
                            emit(node, zub_spec::events::ValueCommitted { gtk_range_get_value(GTK_RANGE(slider)) });
                    });
                }
                break;
            case GDK_KEY_PRESS: input->keyboard = true; break;
            case GDK_KEY_RELEASE: input->keyboard = false; break;
            default: break;
            }
            return gboolean { FALSE };
        });
    gtk_widget_add_controller(slider, legacy);
    return slider;
}

GtkWidget* make_image(const props::ImageProps& p)
{
    GtkWidget* picture = gtk_picture_new();
    gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
    GtkContentFit fit = p.mode == props::ImageMode::Fill      ? GTK_CONTENT_FIT_COVER
                      : p.mode == props::ImageMode::Stretch ? GTK_CONTENT_FIT_FILL
                                                            : GTK_CONTENT_FIT_CONTAIN;
    gtk_picture_set_content_fit(GTK_PICTURE(picture), fit);
    slots().image_modes.insert(key(picture), ImageModeFlags { p.template_image, p.tint.has_value(), p.tint });
    if (GdkTexture* texture = texture_for(p.source)) {
        g_object_set_data_full(G_OBJECT(picture), "zub-original", texture, g_object_unref);
        if (p.tint) {
            auto shown = zub_base::adopt_object(tinted(texture, *p.tint));
            gtk_picture_set_paintable(GTK_PICTURE(picture), GDK_PAINTABLE(shown.get()));
        } else {
            gtk_picture_set_paintable(GTK_PICTURE(picture), GDK_PAINTABLE(texture));
        }
    }
    return picture;
}

void show_image(GtkWidget* picture)
{
    auto* original = static_cast<GdkTexture*>(g_object_get_data(G_OBJECT(picture), "zub-original"));
    if (!original)
        return;
    auto mode = slots().image_modes.get(key(picture)).value_or(ImageModeFlags {});
    if (mode.tint) {
        auto shown = zub_base::adopt_object(tinted(original, *mode.tint));
        gtk_picture_set_paintable(GTK_PICTURE(picture), GDK_PAINTABLE(shown.get()));
    } else {
        gtk_picture_set_paintable(GTK_PICTURE(picture), GDK_PAINTABLE(original));
    }
}

// A bar and a spinner in one box, so a patch can switch between them.
GtkWidget* make_progress(const props::ProgressProps& p)
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget* spinner = gtk_spinner_new();
    GtkWidget* bar = gtk_progress_bar_new();
    gtk_widget_set_hexpand(bar, TRUE);
    gtk_widget_set_valign(bar, GTK_ALIGN_CENTER);
    int side = p.large ? 32 : 20;
    gtk_widget_set_size_request(spinner, side, side);
    gtk_box_append(GTK_BOX(box), spinner);
    gtk_box_append(GTK_BOX(box), bar);
    g_object_set_data(G_OBJECT(box), "zub-spinner", spinner);
    g_object_set_data(G_OBJECT(box), "zub-bar", bar);
    g_object_set_data(G_OBJECT(box), "zub-large", GINT_TO_POINTER(p.large ? 1 : 0));
    gtk_widget_set_visible(spinner, !p.value);
    gtk_widget_set_visible(bar, p.value.has_value());
    if (p.value)
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), std::clamp(*p.value, 0.0, 1.0));
    else
        gtk_spinner_set_spinning(GTK_SPINNER(spinner), p.animating);
    return box;
}

GtkWidget* progress_part(GtkWidget* box, const char* part)
{
    return GTK_IS_BOX(box) ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(box), part)) : nullptr;
}

bool progress_indeterminate(GtkWidget* box)
{
    GtkWidget* spinner = progress_part(box, "zub-spinner");
    return spinner && gtk_widget_get_visible(spinner);
}

// A view that scrolls only sideways takes the vertical wheel sideways too,
// as a mouse has no other wheel; Shift and horizontal deltas keep their own way.
gboolean scroll_sideways(GtkEventControllerScroll* controller, double dx, double dy, gpointer scroll)
{
    GdkModifierType state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller));
    if (dy == 0 || dx != 0 || (state & GDK_SHIFT_MASK))
        return FALSE;
    GtkAdjustment* adj = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scroll));
    double page = gtk_adjustment_get_page_size(adj);
    bool wheel = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_WHEEL;
    double step = wheel ? dy * std::pow(std::max(page, 1.0), 2.0 / 3.0) : dy;
    gtk_adjustment_set_value(adj, gtk_adjustment_get_value(adj) + step);
    return TRUE;
}

// The view's offset along its axis, each time it moves or its lengths change.
// Lengths change while GTK lays the window out, when the tree must not change:
// the report waits for the end of the frame and tells the offset then.
void report_offset(GtkWidget* scroll, GtkAdjustment* adj, NodeId node)
{
    static constexpr const char* PENDING = "zub-offset-pending";
    auto report = [node, scroll](GtkAdjustment* a) {
        if (g_object_get_data(G_OBJECT(a), PENDING))
            return;
        g_object_set_data(G_OBJECT(a), PENDING, GINT_TO_POINTER(1));
        add_idle_before_paint([node, h = key(scroll), held = zub_base::GObjectRef<GtkAdjustment>::ref(a),
                               kept = zub_base::GObjectRef<GtkWidget>::ref(scroll)] {
            g_object_set_data(G_OBJECT(held.get()), PENDING, nullptr);
            // A view released meanwhile tells nothing.
            if (slots().scroll_documents.contains(h))
                emit(node,
                     zub_spec::events::Custom { std::string(), zub_spec::events::SCROLL_OFFSET,
                                                gtk_adjustment_get_value(held.get()) });
        });
    };
    connect<void(GtkAdjustment*)>(scroll, adj, "value-changed", report);
    connect<void(GtkAdjustment*)>(scroll, adj, "changed", report);
}

GtkWidget* make_scroll(const std::any& record, NodeId node)
{
    bool horizontal = false;
    if (auto* p = std::any_cast<props::ScrollProps>(&record))
        horizontal = p->horizontal;
    GtkWidget* scroll = gtk_scrolled_window_new();
    report_offset(scroll,
                  horizontal ? gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scroll))
                             : gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroll)),
                  node);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), horizontal ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER,
                                   horizontal ? GTK_POLICY_NEVER : GTK_POLICY_AUTOMATIC);
    GtkWidget* document = flipped_new();
    attach_container_input(document);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroll), document);
    slots().scroll_documents.insert(key(scroll), document);
    if (horizontal) {
        GtkEventController* wheel = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
        gtk_event_controller_set_propagation_phase(wheel, GTK_PHASE_CAPTURE);
        connect_with<gboolean(GtkEventControllerScroll*, double, double)>(
            wheel, "scroll", GConnectFlags {},
            [scroll](GtkEventControllerScroll* c, double dx, double dy) { return scroll_sideways(c, dx, dy, scroll); });
        gtk_widget_add_controller(scroll, wheel);
    }
    return scroll;
}

bool text_field_editing(GtkWidget* entry)
{
    GtkRoot* root = gtk_widget_get_root(entry);
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    return focus && (focus == entry || gtk_widget_is_ancestor(focus, entry));
}

void select_in_field(GtkWidget* entry, const zub_spec::props::TextSelection& selection)
{
    if (!text_field_editing(entry))
        return;
    std::string_view text = gtk_editable_get_text(GTK_EDITABLE(entry));
    auto c = selection.clamped(text);
    gtk_editable_select_region(GTK_EDITABLE(entry), static_cast<int>(c.start), static_cast<int>(c.end));
}

// Asked while the field reports a typed key, a selection would be undone by the
// field placing its caret after the key. It follows at once instead, ahead of
// the next input event.
void select_after_change(GtkWidget* entry, const zub_spec::props::TextSelection& selection)
{
    auto weak = std::shared_ptr<GWeakRef>(new GWeakRef, [](GWeakRef* ref) {
        g_weak_ref_clear(ref);
        delete ref;
    });
    g_weak_ref_init(weak.get(), entry);
    add_idle_before_input([weak, selection] {
        if (auto entry = zub_base::adopt_object(static_cast<GObject*>(g_weak_ref_get(weak.get()))))
            select_in_field(GTK_WIDGET(entry.get()), selection);
    });
}

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

} // namespace

zub_spec::Handle Gtk::realize(std::string_view kind, const std::any& record, zub_spec::NodeId node)
{
    using B = zub_spec::Builtin;
    auto builtin = zub_spec::builtin_from_key(kind);
    GtkWidget* view = nullptr;
    auto typed = [&]<class T>(T*) { return zub_spec::props_of<T>(kind, TOOLKIT_KEY, record); };
    if (builtin && *builtin != B::ListCell) {
        switch (*builtin) {
        case B::Container: view = make_container(record); break;
        case B::Label:
            if (auto* p = typed(static_cast<props::LabelProps*>(nullptr)))
                view = make_label(*p, node);
            break;
        case B::Button:
            if (auto* p = typed(static_cast<props::ButtonProps*>(nullptr)))
                view = make_button(*p, node);
            break;
        case B::Toggle:
            if (auto* p = typed(static_cast<props::ToggleProps*>(nullptr)))
                view = make_toggle(*p, node);
            break;
        case B::Slider:
            if (auto* p = typed(static_cast<props::SliderProps*>(nullptr)))
                view = make_slider(*p, node);
            break;
        case B::TextField:
            if (auto* p = typed(static_cast<props::TextFieldProps*>(nullptr))) {
                view = new_text_field(node);
                PatchScope quiet(view);
                gtk_editable_set_text(GTK_EDITABLE(view), p->text.c_str());
                gtk_entry_set_placeholder_text(GTK_ENTRY(view), p->placeholder.c_str());
                gtk_widget_set_sensitive(view, p->enabled);
            }
            break;
        case B::Divider: {
            // Five points across like the engine expects, with a one-point line in
            // the middle; a vertical one is laid out turned, five points wide.
            auto* p = typed(static_cast<props::DividerProps*>(nullptr));
            bool vertical = p && p->vertical;
            view = gtk_separator_new(vertical ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL);
            set_css(view,
                    vertical ? "separator { min-width: 5px; background: linear-gradient(to right, transparent 2px, "
                               "alpha(currentColor, 0.15) 2px, alpha(currentColor, 0.15) 3px, transparent 3px); }"
                             : "separator { min-height: 5px; background: linear-gradient(to bottom, transparent 2px, "
                               "alpha(currentColor, 0.15) 2px, alpha(currentColor, 0.15) 3px, transparent 3px); }");
            break;
        }
        case B::Scroll: view = make_scroll(record, node); break;
        case B::Image:
            if (auto* p = typed(static_cast<props::ImageProps*>(nullptr)))
                view = make_image(*p);
            break;
        case B::Progress:
            if (auto* p = typed(static_cast<props::ProgressProps*>(nullptr)))
                view = make_progress(*p);
            break;
        case B::List: view = lists::make_list(record, node); break;
        case B::Tree: view = lists::make_tree(record, node, m.get()); break;
        case B::ListItem: view = lists::make_list_item(record); break;
        case B::NavMenu: view = sidebar::make_nav_menu(record, node, m.get()); break;
        case B::Nav: view = make_nav(record, node); break;
        case B::NavPage: view = make_nav_page(record, node); break;
        case B::Cover: view = make_cover(node); break;
        case B::Canvas: {
            view = canvas_new();
            canvas_attach_input(view, node);
            if (auto* p = typed(static_cast<props::CanvasProps*>(nullptr)); p && p->ops)
                canvas_replay(view, p->ops);
            break;
        }
        case B::Picker:
            if (auto* p = typed(static_cast<props::PickerProps*>(nullptr)))
                view = make_picker(*p, node);
            break;
        case B::TextArea:
            if (auto* p = typed(static_cast<props::TextAreaProps*>(nullptr)))
                view = make_text_area(*p, node);
            break;
        case B::Split: view = make_split(record, node); break;
        case B::SplitPane: view = make_split_pane(record, node); break;
        case B::Inspector: view = make_inspector(record, node); break;
        case B::InspectorPane: view = make_inspector_pane(record, node); break;
        default: break;
        }
        if (!view)
            view = placeholder_view(kind);
    } else if (const zub_spec::Renderer* renderer = m->registry.get(kind); renderer && renderer->make) {
        zub_spec::Handle made = renderer->make(*this, record, node);
        report_native_focus(widget_of(made), node);
        return made;
    } else {
        view = placeholder_view(kind);
    }
    return wrap(view);
}

void Gtk::update(const zub_spec::Handle& view, std::string_view kind, const std::any& patch, const zub_spec::AnimSpec*)
{
    GtkWidget* w = widget_of(view);
    auto builtin = zub_spec::builtin_from_key(kind);
    using B = zub_spec::Builtin;
    if (!builtin || !w) {
        if (const zub_spec::Renderer* r = m->registry.get(kind); r && r->update)
            r->update(*this, view, patch);
        return;
    }
    PatchScope quiet(w);
    switch (*builtin) {
    case B::Label: {
        auto* p = std::any_cast<props::LabelPatch>(&patch);
        if (!p || !GTK_IS_LABEL(w) || g_object_get_data(G_OBJECT(w), "zub-placeholder"))
            return;
        LabelLook look = slots().label_looks.get(key(w)).value_or(LabelLook {});
        std::visit(Overload {
                       [&](const props::LabelPatch::Text& t) {
                           look.text = t.text;
                           look.runs.clear();
                       },
                       [&](const props::LabelPatch::TextColor& c) { look.color = c.color; },
                       [&](const props::LabelPatch::Font& f) { look.font = f.font; },
                       [&](const props::LabelPatch::Runs& r) {
                           look.text = r.text;
                           look.runs = r.runs;
                       },
                   },
                   p->value);
        apply_label_look(w, look);
        return;
    }
    case B::Button: {
        auto* p = std::any_cast<props::ButtonPatch>(&patch);
        if (!p || !GTK_IS_BUTTON(w))
            return;
        std::visit(Overload {
                       [&](const props::ButtonPatch::Title& t) {
                           auto content = slots().button_contents.get(key(w)).value_or(props::ButtonContent {});
                           content.title = t.title;
                           apply_button_content(w, content);
                       },
                       [&](const props::ButtonPatch::Content& c) { apply_button_content(w, c.content); },
                       [&](const props::ButtonPatch::Enabled& e) { gtk_widget_set_sensitive(w, e.enabled); },
                       [&](const props::ButtonPatch::Selected& s) { set_button_selected(w, s.selected); },
                       [&](const props::ButtonPatch::Style& s) { apply_button_style(w, s.style); },
                   },
                   p->value);
        return;
    }
    case B::Toggle: {
        auto* p = std::any_cast<props::TogglePatch>(&patch);
        if (!p || !GTK_IS_SWITCH(w))
            return;
        std::visit(Overload {
                       [&](const props::TogglePatch::On& on) {
                           if ((gtk_switch_get_active(GTK_SWITCH(w)) != FALSE) != on.on)
                               gtk_switch_set_active(GTK_SWITCH(w), on.on);
                       },
                       [&](const props::TogglePatch::Enabled& e) { gtk_widget_set_sensitive(w, e.enabled); },
                   },
                   p->value);
        return;
    }
    case B::Slider: {
        auto* p = std::any_cast<props::SliderPatch>(&patch);
        if (!p || !GTK_IS_SCALE(w))
            return;
        std::visit(Overload {
                       [&](const props::SliderPatch::Value& v) {
                           if (props::SliderPatch::moves(gtk_range_get_value(GTK_RANGE(w)), v.value))
                               gtk_range_set_value(GTK_RANGE(w), v.value);
                       },
                       [&](const props::SliderPatch::Enabled& e) { gtk_widget_set_sensitive(w, e.enabled); },
                   },
                   p->value);
        return;
    }
    case B::Progress: {
        auto* p = std::any_cast<props::ProgressPatch>(&patch);
        GtkWidget* spinner = progress_part(w, "zub-spinner");
        GtkWidget* bar = progress_part(w, "zub-bar");
        if (!p || !spinner || !bar)
            return;
        std::visit(Overload {
                       [&](const props::ProgressPatch::Indeterminate&) {
                           gtk_widget_set_visible(bar, FALSE);
                           gtk_widget_set_visible(spinner, TRUE);
                           gtk_spinner_set_spinning(GTK_SPINNER(spinner), TRUE);
                       },
                       [&](const props::ProgressPatch::Value& v) {
                           if (gtk_widget_get_visible(spinner)) {
                               gtk_spinner_set_spinning(GTK_SPINNER(spinner), FALSE);
                               gtk_widget_set_visible(spinner, FALSE);
                               gtk_widget_set_visible(bar, TRUE);
                               gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), 0);
                           }
                           double shown = gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar));
                           if (props::ProgressPatch::moves(shown, v.value))
                               gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), std::clamp(v.value, 0.0, 1.0));
                       },
                       [&](const props::ProgressPatch::Animating& a) {
                           gtk_spinner_set_spinning(GTK_SPINNER(spinner), a.animating);
                       },
                   },
                   p->value);
        return;
    }
    case B::Image: {
        auto* p = std::any_cast<props::ImagePatch>(&patch);
        if (!p || !GTK_IS_PICTURE(w))
            return;
        std::visit(Overload {
                       [&](const props::ImagePatch::Tint& t) {
                           auto mode = slots().image_modes.get(key(w)).value_or(ImageModeFlags {});
                           mode.tinted = t.tint.has_value();
                           mode.tint = t.tint;
                           slots().image_modes.insert(key(w), mode);
                           show_image(w);
                       },
                       [&](const props::ImagePatch::Source& s) {
                           // A source that does not resolve keeps the old image.
                           if (GdkTexture* texture = texture_for(s.source)) {
                               g_object_set_data_full(G_OBJECT(w), "zub-original", texture, g_object_unref);
                               show_image(w);
                           }
                       },
                   },
                   p->value);
        return;
    }
    case B::TextField: {
        auto* p = std::any_cast<props::TextFieldPatch>(&patch);
        if (!p || !GTK_IS_ENTRY(w))
            return;
        std::visit(Overload {
                       [&](const props::TextFieldPatch::Text& t) {
                           if (props::TextFieldPatch::replaces(t, gtk_editable_get_text(GTK_EDITABLE(w))))
                               gtk_editable_set_text(GTK_EDITABLE(w), t.text.c_str());
                       },
                       [&](const props::TextFieldPatch::Placeholder& t) {
                           gtk_entry_set_placeholder_text(GTK_ENTRY(w), t.text.c_str());
                       },
                       [&](const props::TextFieldPatch::Enabled& e) { gtk_widget_set_sensitive(w, e.enabled); },
                       [&](const props::TextFieldPatch::Selection& s) {
                           if (g_object_get_data(G_OBJECT(w), "zub-changing"))
                               select_after_change(w, s.selection);
                           else
                               select_in_field(w, s.selection);
                       },
                   },
                   p->value);
        return;
    }
    case B::List: lists::list_update(w, patch); return;
    case B::Tree: lists::tree_update(w, patch); return;
    case B::ListItem: lists::list_item_update(w, patch); return;
    case B::NavMenu: sidebar::nav_menu_update(w, patch); return;
    case B::Nav: nav_update(w, patch); return;
    case B::Picker: picker_update(w, patch); return;
    case B::TextArea: text_area_update(w, patch); return;
    case B::Split: split_update(w, patch); return;
    case B::Inspector: inspector_update(w, patch); return;
    case B::Cover: {
        GtkRoot* root = gtk_widget_get_root(w);
        GtkWindow* window = root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
        if (!window || !overlay_of(window))
            window = m->main && !m->main->closed ? m->main->window : nullptr;
        cover_update(w, patch, window);
        return;
    }
    case B::Container: {
        auto* p = std::any_cast<props::ContainerPatch>(&patch);
        if (p && is_flipped(w))
            set_surface(w, p->surface.background, p->surface.clip, p->surface.corner_radius);
        return;
    }
    default:
        if (const zub_spec::Renderer* r = m->registry.get(kind); r && r->update)
            r->update(*this, view, patch);
        return;
    }
}

zub_geometry::Size Gtk::measure(const zub_spec::Handle& view, std::string_view kind, zub_spec::Proposal proposal)
{
    GtkWidget* w = widget_of(view);
    auto builtin = zub_spec::builtin_from_key(kind);
    if (!builtin) {
        if (const zub_spec::Renderer* r = m->registry.get(kind); r && r->measure)
            return r->measure(*this, view, proposal);
    }
    if (!w)
        return {};
    auto fit = [&](int for_width = -1) {
        int nat_w = 0;
        int nat_h = 0;
        gtk_widget_measure(w, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &nat_w, nullptr, nullptr);
        gtk_widget_measure(w, GTK_ORIENTATION_VERTICAL, for_width >= 0 ? for_width : nat_w, nullptr, &nat_h, nullptr,
                           nullptr);
        return Size { static_cast<double>(nat_w), static_cast<double>(nat_h) };
    };
    auto min_size = [&] {
        int min_w = 0;
        int min_h = 0;
        gtk_widget_measure(w, GTK_ORIENTATION_HORIZONTAL, -1, &min_w, nullptr, nullptr, nullptr);
        gtk_widget_measure(w, GTK_ORIENTATION_VERTICAL, -1, &min_h, nullptr, nullptr, nullptr);
        return Size { static_cast<double>(min_w), static_cast<double>(min_h) };
    };
    using B = zub_spec::Builtin;
    switch (builtin.value_or(B::ListCell)) {
    case B::Button:
    case B::Toggle: {
        Size f = fit();
        return { std::ceil(f.width), std::ceil(f.height) };
    }
    case B::Slider: {
        Size f = fit();
        double width = std::max(proposal.width.value_or(180), min_size().width);
        return { width, std::ceil(std::max(f.height, 21.0)) };
    }
    case B::TextField: {
        Size f = fit();
        double width = proposal.width ? std::max(*proposal.width, min_size().width) : std::max(f.width, 160.0);
        return { width, std::ceil(std::max(f.height, 22.0)) };
    }
    case B::Divider: return { proposal.width.value_or(0), 5 };
    case B::List:
    case B::Tree: return { proposal.width.value_or(0), proposal.height.value_or(0) };
    case B::NavMenu:
        return { proposal.width.value_or(220),
                 proposal.height.value_or(static_cast<double>(sidebar::nav_menu_items(w)) * 32 + 12) };
    case B::ListItem: {
        Size f = fit(proposal.width ? static_cast<int>(*proposal.width) : -1);
        return { proposal.width.value_or(std::ceil(f.width)), std::max(std::ceil(f.height), 28.0) };
    }
    case B::Picker: return picker_measure(w);
    case B::TextArea: return text_area_measure(w, proposal.width);
    case B::Progress: {
        if (progress_indeterminate(w)) {
            double side = g_object_get_data(G_OBJECT(w), "zub-large") ? 32 : 20;
            return { side, side };
        }
        return { proposal.width.value_or(180), 20 };
    }
    case B::Label: {
        if (!GTK_IS_LABEL(w))
            return {};
        double limit = proposal.width.value_or(1'000'000);
        int nat_w = 0;
        int min_w = 0;
        gtk_widget_measure(w, GTK_ORIENTATION_HORIZONTAL, -1, &min_w, &nat_w, nullptr, nullptr);
        double width = std::max(std::min(std::ceil(static_cast<double>(nat_w)), limit), static_cast<double>(min_w));
        int nat_h = 0;
        gtk_widget_measure(w, GTK_ORIENTATION_VERTICAL, static_cast<int>(width), nullptr, &nat_h, nullptr, nullptr);
        return { width, std::ceil(static_cast<double>(nat_h)) };
    }
    default: {
        Size f = fit(proposal.width ? static_cast<int>(*proposal.width) : -1);
        return { proposal.width.value_or(f.width), proposal.height.value_or(f.height) };
    }
    }
}

std::optional<double> Gtk::first_baseline(const zub_spec::Handle& view, std::string_view kind, double width,
                                          double height)
{
    GtkWidget* w = widget_of(view);
    if (!w || !zub_spec::kind_has_baseline(kind))
        return std::nullopt;
    int min_w = 0;
    gtk_widget_measure(w, GTK_ORIENTATION_HORIZONTAL, -1, &min_w, nullptr, nullptr, nullptr);
    int for_width = std::max(static_cast<int>(std::lround(width)), min_w);
    int nat_baseline = -1;
    int nat_h = 0;
    gtk_widget_measure(w, GTK_ORIENTATION_VERTICAL, for_width, nullptr, &nat_h, nullptr, &nat_baseline);
    if (nat_baseline < 0)
        return std::nullopt;
    // A widget taller than it asks for keeps its content at the top.
    double v = static_cast<double>(nat_baseline);
    if (v > 0 && v < height)
        return v;
    return std::nullopt;
}

} // namespace zub_toolkit_gtk

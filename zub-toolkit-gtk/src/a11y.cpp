// Accessibility descriptions on widgets and the read-back of what a widget
// shows. GTK 4.8 has no getters for accessible properties, so the
// description given is also kept per widget and read back from there.

#include "canvas.hpp"
#include "internal.hpp"
#include "owned.hpp"
#include "picker.hpp"
#include "state.hpp"
#include "textarea.hpp"

#include <cmath>

namespace zub_toolkit_gtk {

using namespace detail;
using zub_spec::Role;

namespace {

SideTable<zub_spec::A11yProps>& described()
{
    thread_local auto table = SideTable<zub_spec::A11yProps>::build();
    return table;
}

Role role_of_widget(GtkWidget* w)
{
    using K = Role::Kind;
    switch (gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(w))) {
    case GTK_ACCESSIBLE_ROLE_BUTTON: return Role::of(K::Button);
    case GTK_ACCESSIBLE_ROLE_CHECKBOX:
    case GTK_ACCESSIBLE_ROLE_SWITCH: return Role::of(K::Toggle);
    case GTK_ACCESSIBLE_ROLE_SLIDER: return Role::of(K::Slider);
    case GTK_ACCESSIBLE_ROLE_TEXT_BOX:
    case GTK_ACCESSIBLE_ROLE_SEARCH_BOX: return Role::of(K::TextInput);
    case GTK_ACCESSIBLE_ROLE_LABEL:
    case GTK_ACCESSIBLE_ROLE_HEADING: return Role::of(K::Heading);
    case GTK_ACCESSIBLE_ROLE_IMG: return Role::of(K::Image);
    case GTK_ACCESSIBLE_ROLE_METER:
    case GTK_ACCESSIBLE_ROLE_PROGRESS_BAR: return Role::of(K::Meter);
    case GTK_ACCESSIBLE_ROLE_GROUP: return Role::of(K::Group);
    case GTK_ACCESSIBLE_ROLE_TREE:
    case GTK_ACCESSIBLE_ROLE_TREE_GRID: return Role::of(K::Tree);
    case GTK_ACCESSIBLE_ROLE_TAB: return Role::of(K::Tab);
    case GTK_ACCESSIBLE_ROLE_TAB_LIST: return Role::of(K::TabList);
    default: return Role::none();
    }
}

// The GTK role that reads as the given one; none for a role GTK's table lacks.
std::optional<GtkAccessibleRole> gtk_role_of(Role role)
{
    using K = Role::Kind;
    switch (role.kind) {
    case K::Button: return GTK_ACCESSIBLE_ROLE_BUTTON;
    case K::Toggle: return GTK_ACCESSIBLE_ROLE_CHECKBOX;
    case K::Slider: return GTK_ACCESSIBLE_ROLE_SLIDER;
    case K::TextInput: return GTK_ACCESSIBLE_ROLE_TEXT_BOX;
    case K::Heading: return GTK_ACCESSIBLE_ROLE_HEADING;
    case K::Image: return GTK_ACCESSIBLE_ROLE_IMG;
    case K::Meter: return GTK_ACCESSIBLE_ROLE_METER;
    case K::Group: return GTK_ACCESSIBLE_ROLE_GROUP;
    case K::Tree: return GTK_ACCESSIBLE_ROLE_TREE;
    case K::TreeItem: return GTK_ACCESSIBLE_ROLE_TREE_ITEM;
    case K::Tab: return GTK_ACCESSIBLE_ROLE_TAB;
    case K::TabList: return GTK_ACCESSIBLE_ROLE_TAB_LIST;
    case K::None: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> shown_text(GtkWidget* w)
{
    if (GTK_IS_ENTRY(w)) {
        // A secure field's content is never read back.
        if (slots().secure_fields.get(key(w)).value_or(false) || !gtk_entry_get_visibility(GTK_ENTRY(w)))
            return std::nullopt;
        return std::string(gtk_editable_get_text(GTK_EDITABLE(w)));
    }
    if (GTK_IS_SEARCH_ENTRY(w))
        return std::string(gtk_editable_get_text(GTK_EDITABLE(w)));
    if (GTK_IS_LABEL(w))
        return std::string(gtk_label_get_text(GTK_LABEL(w)));
    if (GTK_IS_BUTTON(w)) {
        // An image-only button has no text of its own.
        GtkWidget* child = gtk_button_get_child(GTK_BUTTON(w));
        if (child && GTK_IS_LABEL(child))
            return std::string(gtk_label_get_text(GTK_LABEL(child)));
        if (child && GTK_IS_BOX(child))
            for (GtkWidget* c = gtk_widget_get_first_child(child); c; c = gtk_widget_get_next_sibling(c))
                if (GTK_IS_LABEL(c))
                    return std::string(gtk_label_get_text(GTK_LABEL(c)));
        return std::nullopt;
    }
    if (GTK_IS_TEXT_VIEW(w)) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
        GtkTextIter a, b;
        gtk_text_buffer_get_bounds(buffer, &a, &b);
        zub_base::OwnedString text(gtk_text_buffer_get_text(buffer, &a, &b, FALSE));
        return std::string(text ? text.get() : "");
    }
    return std::nullopt;
}

GtkWidget* progress_bar_of(GtkWidget* w)
{
    if (!GTK_IS_BOX(w))
        return nullptr;
    auto* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(w), "zub-bar"));
    return bar && gtk_widget_get_visible(bar) ? bar : nullptr;
}

bool shown_on_screen(GtkWidget* w)
{
    if (!gtk_widget_get_root(w))
        return false;
    for (GtkWidget* p = w; p; p = gtk_widget_get_parent(p))
        if (!gtk_widget_get_visible(p))
            return false;
    return true;
}

} // namespace

void Gtk::set_a11y(const zub_spec::Handle& view, const zub_spec::A11yProps& props)
{
    GtkWidget* w = widget_of(view);
    if (!w)
        return;
    GtkAccessible* a = GTK_ACCESSIBLE(w);
    // Absent texts keep what the widget has.
    auto kept = described().get(key(w)).value_or(zub_spec::A11yProps {});
    if (props.identifier) {
        gtk_widget_set_name(w, props.identifier->c_str());
        kept.identifier = props.identifier;
    }
    if (props.label) {
        gtk_accessible_update_property(a, GTK_ACCESSIBLE_PROPERTY_LABEL, props.label->c_str(), -1);
        kept.label = props.label;
    }
    if (props.hint) {
        gtk_accessible_update_property(a, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, props.hint->c_str(), -1);
        kept.hint = props.hint;
    }
    if (props.value) {
        gtk_accessible_update_property(a, GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, props.value->c_str(), -1);
        kept.value = props.value;
    }
    if (!props.role.is_none()) {
        kept.role = props.role;
        // The widget's own role stands where it already reads as the one given
        // (a switch stays a switch); otherwise assistive technology gets the
        // given one: an image that closes a tab is a button to it.
        if (auto role = gtk_role_of(props.role); role && role_of_widget(w) != props.role)
            g_object_set(w, "accessible-role", *role, nullptr);
    }
    if (props.selected) {
        gtk_accessible_update_state(a, GTK_ACCESSIBLE_STATE_SELECTED, *props.selected ? TRUE : FALSE, -1);
        kept.selected = props.selected;
    }
    if (props.hidden) {
        gtk_accessible_update_state(a, GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
        // Keyboard focus on it would be announced as nothing (a drawing that
        // only decorates, such as a progress line, is a canvas taking keys).
        gtk_widget_set_focusable(w, FALSE);
        canvas_lets_clicks_through(w);
        kept.hidden = true;
    }
    described().insert(key(w), kept);
}

zub_spec::NativeReading Gtk::read_native(const zub_spec::Handle& view)
{
    zub_spec::NativeReading out;
    GtkWidget* w = widget_of(view);
    if (!w)
        return out;
    auto given = described().get(key(w));
    out.role = given && !given->role.is_none() ? given->role : role_of_widget(w);
    if (given) {
        out.label = given->label;
        out.value = given->value;
        out.identifier = given->identifier;
    }
    if (!out.label && GTK_IS_BUTTON(w))
        out.label = shown_text(w);
    out.text = shown_text(w);
    if (GTK_IS_RANGE(w))
        out.number = gtk_range_get_value(GTK_RANGE(w));
    else if (GtkWidget* bar = progress_bar_of(w))
        out.number = gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar));
    if (GTK_IS_SWITCH(w))
        out.checked = gtk_switch_get_active(GTK_SWITCH(w)) != FALSE;
    else if (GTK_IS_TOGGLE_BUTTON(w))
        out.checked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)) != FALSE;
    else if (auto selected = slots().button_selected.get(key(w)))
        out.checked = *selected;
    // Labels have no enabled state; other controls do.
    if (!GTK_IS_LABEL(w) && !is_flipped(w) && !GTK_IS_PICTURE(w))
        out.enabled = gtk_widget_get_sensitive(w) != FALSE;
    if (auto picked = picker_reading(w)) {
        out.text = picked->title;
        out.enabled = picked->enabled;
    } else if (auto area = text_area_reading(w)) {
        out.text = area->text;
    }
    out.visible = shown_on_screen(w);
    out.focused = gtk_widget_has_focus(w) || gtk_widget_is_focus(w);
    if (GtkRoot* root = gtk_widget_get_root(w)) {
        GtkWidget* content = GTK_IS_WINDOW(root) ? gtk_window_get_child(GTK_WINDOW(root)) : GTK_WIDGET(root);
        graphene_rect_t b;
        if (content && gtk_widget_compute_bounds(w, content, &b))
            out.frame = zub_geometry::Rect { b.origin.x, b.origin.y, b.size.width, b.size.height };
    }
    return out;
}

} // namespace zub_toolkit_gtk

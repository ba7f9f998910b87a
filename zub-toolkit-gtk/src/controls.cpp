#include "internal.hpp"
#include "menus.hpp"
#include "owned.hpp"

#include <cmath>

#include <fmt/core.h>

#include <zub_base/g_object.hpp>
#include <zub_base/utf8.hpp>
#include <zub_spec/key_routing.hpp>
#include <zub_spec/keys.hpp>
#include <zub_spec/menu.hpp>

namespace zub_toolkit_gtk {

std::uint8_t modifier_bits(std::uint32_t state)
{
    std::uint8_t bits = 0;
    if (state & GDK_SHIFT_MASK)
        bits |= zub_spec::KeyEvent::SHIFT;
    if (state & GDK_CONTROL_MASK)
        bits |= zub_spec::KeyEvent::COMMAND;
    if (state & GDK_ALT_MASK)
        bits |= zub_spec::KeyEvent::OPTION;
    if (state & GDK_SUPER_MASK)
        bits |= zub_spec::KeyEvent::CONTROL;
    return bits;
}

std::optional<std::string_view> named_key(std::uint32_t keyval)
{
    switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: return "Enter";
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
    case GDK_KEY_ISO_Left_Tab: return "Tab";
    case GDK_KEY_BackSpace: return "Backspace";
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete: return "Delete";
    case GDK_KEY_Escape: return "Escape";
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert: return "Insert";
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: return "Home";
    case GDK_KEY_End:
    case GDK_KEY_KP_End: return "End";
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up: return "PageUp";
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: return "PageDown";
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return "ArrowLeft";
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return "ArrowRight";
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return "ArrowDown";
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return "ArrowUp";
    case GDK_KEY_F1: return "F1";
    case GDK_KEY_F2: return "F2";
    case GDK_KEY_F3: return "F3";
    case GDK_KEY_F4: return "F4";
    case GDK_KEY_F5: return "F5";
    case GDK_KEY_F6: return "F6";
    case GDK_KEY_F7: return "F7";
    case GDK_KEY_F8: return "F8";
    case GDK_KEY_F9: return "F9";
    case GDK_KEY_F10: return "F10";
    case GDK_KEY_F11: return "F11";
    case GDK_KEY_F12: return "F12";
    default: return std::nullopt;
    }
}

std::optional<std::string> key_name(std::uint32_t keyval, std::uint32_t state)
{
    std::string key;
    if (auto named = named_key(keyval)) {
        key = std::string(*named);
    } else {
        gunichar c = gdk_keyval_to_unicode(keyval);
        if (c == 0)
            return std::nullopt;
        char buf[8] = {};
        int n = g_unichar_to_utf8(c, buf);
        key.assign(buf, static_cast<std::size_t>(n));
    }
    auto event = zub_spec::keys::plain_view_key(key, modifier_bits(state));
    if (!event)
        return std::nullopt;
    return event->key;
}

std::string shortcut_text(const zub_spec::Shortcut& shortcut)
{
    auto keys = detail::shortcut_keys(shortcut);
    if (!keys)
        return {};
    // Letters show in upper case, as GTK's own menus show them.
    zub_base::OwnedString label(gtk_accelerator_get_label(gdk_keyval_to_upper(keys->first), keys->second));
    return label ? label.get() : "";
}

} // namespace zub_toolkit_gtk

namespace zub_toolkit_gtk::detail {

using zub_spec::props::ButtonContent;
using zub_spec::props::ButtonStyleSpec;
using zub_spec::props::ImagePlacement;

namespace {

std::string css_color(zub_geometry::Color c)
{
    auto ch = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return fmt::format("rgba({},{},{},{})", ch(c.r), ch(c.g), ch(c.b), std::clamp(c.a, 0.0, 1.0));
}

// The button's child: a label, an image, or both in a row.
void rebuild_button_child(GtkWidget* button)
{
    auto content = slots().button_contents.get(key(button)).value_or(ButtonContent {});
    auto style = slots().button_styles.get(key(button)).value_or(ButtonStyleSpec {});
    GtkWidget* image = nullptr;
    if (content.image) {
        if (auto shown = zub_base::adopt_object(icon_paintable(*content.image, 20))) {
            if (style.kind == ButtonStyleSpec::Kind::Tinted && GDK_IS_TEXTURE(shown.get()))
                shown = zub_base::adopt_object(
                    GDK_PAINTABLE(tinted(GDK_TEXTURE(shown.get()), ButtonStyleSpec::on_tint(style.tint))));
            image = gtk_image_new_from_paintable(shown.get());
            gtk_image_set_pixel_size(GTK_IMAGE(image), 20);
        }
    }
    bool image_only = image && content.placement == ImagePlacement::ImageOnly;
    GtkWidget* child = nullptr;
    if (!image) {
        child = gtk_label_new(content.title.c_str());
    } else if (image_only) {
        child = image;
    } else {
        bool vertical = content.placement == ImagePlacement::Above || content.placement == ImagePlacement::Below;
        child = gtk_box_new(vertical ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL, vertical ? 2 : 8);
        GtkWidget* label = gtk_label_new(content.title.c_str());
        bool image_first = content.placement == ImagePlacement::Leading || content.placement == ImagePlacement::Above;
        gtk_box_append(GTK_BOX(child), image_first ? image : label);
        gtk_box_append(GTK_BOX(child), image_first ? label : image);
        gtk_widget_set_halign(child, GTK_ALIGN_CENTER);
    }
    gtk_button_set_child(GTK_BUTTON(button), child);
    set_tooltip(button, image_only && !content.title.empty() ? content.title.c_str() : nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, content.title.c_str(), -1);
}

} // namespace

void apply_button_style(GtkWidget* button, const ButtonStyleSpec& style)
{
    gtk_widget_remove_css_class(button, "suggested-action");
    gtk_widget_remove_css_class(button, "flat");
    std::string css;
    switch (style.kind) {
    case ButtonStyleSpec::Kind::Automatic:
    case ButtonStyleSpec::Kind::Bordered:
    case ButtonStyleSpec::Kind::Compact: break;
    case ButtonStyleSpec::Kind::Prominent: gtk_widget_add_css_class(button, "suggested-action"); break;
    case ButtonStyleSpec::Kind::Borderless: gtk_widget_add_css_class(button, "flat"); break;
    case ButtonStyleSpec::Kind::Tinted:
        css = fmt::format("button {{ background: {}; color: {}; border-radius: 6px; }}", css_color(style.tint),
                          css_color(ButtonStyleSpec::on_tint(style.tint)));
        break;
    }
    set_css(button, css);
    // A bar's borderless button leaves the keyboard focus where it is, as a
    // toolbar button does: a click on Cancel beside the address field must not
    // end the editing (and take Cancel away) before the click is through.
    gtk_widget_set_focus_on_click(button, style.kind != ButtonStyleSpec::Kind::Borderless);
    slots().button_styles.insert(key(button), style);
    rebuild_button_child(button);
}

void apply_button_content(GtkWidget* button, const ButtonContent& content)
{
    slots().button_contents.insert(key(button), content);
    rebuild_button_child(button);
}

void set_button_selected(GtkWidget* button, bool selected)
{
    // The state shows the model's value only: a click reports a press and
    // changes nothing until the engine says so.
    slots().button_selected.insert(key(button), selected);
    if (selected)
        gtk_widget_set_state_flags(button, GTK_STATE_FLAG_CHECKED, FALSE);
    else
        gtk_widget_unset_state_flags(button, GTK_STATE_FLAG_CHECKED);
}

GtkWidget* new_text_field(NodeId node)
{
    GtkWidget* entry = gtk_entry_new();
    slots().targets.insert(key(entry), node);
    connect<void(GtkEditable*)>(entry, "changed", [node](GtkEditable* editable) {
        // Marks the field as busy with its own change while the engine answers it.
        gpointer before = g_object_get_data(G_OBJECT(editable), "zub-changing");
        g_object_set_data(G_OBJECT(editable), "zub-changing", GINT_TO_POINTER(1));
        emit(node, zub_spec::events::TextChanged { gtk_editable_get_text(editable) });
        g_object_set_data(G_OBJECT(editable), "zub-changing", before);
    });
    connect<void(GtkEntry*)>(entry, "activate", [node](GtkEntry*) { emit(node, zub_spec::events::Submitted {}); });
    // The selection as it stands after each move of either end, so that a
    // field built again in another place can take it over.
    auto report_selection = [node](GObject* object, GParamSpec*) {
        int start = 0;
        int end = 0;
        GtkEditable* editable = GTK_EDITABLE(object);
        if (!gtk_editable_get_selection_bounds(editable, &start, &end))
            start = end = gtk_editable_get_position(editable);
        emit(node, zub_spec::events::Custom { std::to_string(start) + "," + std::to_string(end), zub_spec::events::TEXT_SELECTION, 0 });
    };
    connect<void(GObject*, GParamSpec*)>(entry, "notify::cursor-position", report_selection);
    connect<void(GObject*, GParamSpec*)>(entry, "notify::selection-bound", report_selection);

    GtkEventController* focus = gtk_event_controller_focus_new();
    connect<void(GtkEventControllerFocus*)>(entry, focus, "enter",
                                            [node](GtkEventControllerFocus*) { emit_focus(node, true); });
    connect<void(GtkEventControllerFocus*)>(entry, focus, "leave",
                                            [node](GtkEventControllerFocus*) { emit_focus(node, false); });
    gtk_widget_add_controller(entry, focus);

    // Escape and the vertical arrows stay with the field unless its node
    // handles them itself.
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    connect<gboolean(GtkEventControllerKey*, guint, guint, GdkModifierType)>(
        entry, keys, "key-pressed", [node](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state) {
            auto name = named_key(keyval);
            if (!name || (*name != "Escape" && *name != "ArrowUp" && *name != "ArrowDown"))
                return gboolean { FALSE };
            std::uint8_t bits = modifier_bits(state);
            if (!zub_spec::keys::field_claims(node, *name, bits))
                return gboolean { FALSE };
            emit(node, zub_spec::events::KeyInput { zub_spec::KeyEvent { std::string(*name), std::nullopt, 0 } });
            return gboolean { TRUE };
        });
    gtk_widget_add_controller(entry, keys);
    return entry;
}

void apply_input_traits(GtkWidget* entry, const zub_spec::InputTraits& traits)
{
    using CT = zub_spec::InputTraits::ContentType;
    if (!GTK_IS_ENTRY(entry))
        return;
    PatchScope quiet(entry);
    gtk_editable_set_editable(GTK_EDITABLE(entry), !traits.read_only);
    gtk_entry_set_visibility(GTK_ENTRY(entry), !traits.secure);
    slots().secure_fields.insert(key(entry), traits.secure);
    GtkInputPurpose purpose = GTK_INPUT_PURPOSE_FREE_FORM;
    switch (traits.content_type) {
    case CT::None:
    case CT::Address:
    case CT::Username: purpose = GTK_INPUT_PURPOSE_FREE_FORM; break;
    case CT::Name: purpose = GTK_INPUT_PURPOSE_NAME; break;
    case CT::Email: purpose = GTK_INPUT_PURPOSE_EMAIL; break;
    case CT::Url: purpose = GTK_INPUT_PURPOSE_URL; break;
    case CT::Telephone: purpose = GTK_INPUT_PURPOSE_PHONE; break;
    case CT::Number: purpose = GTK_INPUT_PURPOSE_NUMBER; break;
    case CT::Password:
    case CT::NewPassword: purpose = GTK_INPUT_PURPOSE_PASSWORD; break;
    case CT::OneTimeCode: purpose = GTK_INPUT_PURPOSE_PIN; break;
    }
    if (traits.secure && purpose == GTK_INPUT_PURPOSE_FREE_FORM)
        purpose = GTK_INPUT_PURPOSE_PASSWORD;
    gtk_entry_set_input_purpose(GTK_ENTRY(entry), purpose);
    gtk_entry_set_input_hints(GTK_ENTRY(entry),
                              traits.content_type == CT::None ? GTK_INPUT_HINT_WORD_COMPLETION
                                                              : GTK_INPUT_HINT_NO_SPELLCHECK);
}

namespace {

// 1: a container that takes input once it joins the focus order; 2: it has its controllers.
constexpr const char* CONTAINER_INPUT = "zub-container-input";

void install_container_input(GtkWidget* flipped)
{
    NativeHandle h = key(flipped);
    GtkEventController* focus = gtk_event_controller_focus_new();
    // The container itself, not a descendant, holding the focus.
    connect<void(GObject*, GParamSpec*)>(flipped, focus, "notify::is-focus", [h](GObject* controller, GParamSpec*) {
        if (auto node = slots().focusable_nodes.get(h)) {
            bool gained = gtk_event_controller_focus_is_focus(GTK_EVENT_CONTROLLER_FOCUS(controller));
            emit_focus(*node, gained);
        }
    });
    gtk_widget_add_controller(flipped, focus);

    GtkEventController* keys = gtk_event_controller_key_new();
    connect<gboolean(GtkEventControllerKey*, guint, guint, GdkModifierType)>(
        flipped, keys, "key-pressed", [h](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state) {
            auto node = slots().focusable_nodes.get(h);
            if (!node)
                return gboolean { FALSE };
            auto name = key_name(keyval, state);
            if (!name || !zub_spec::keys::handled(*node))
                return gboolean { FALSE };
            emit(*node, zub_spec::events::KeyInput {
                            zub_spec::KeyEvent { *name, std::nullopt, modifier_bits(state) } });
            return gboolean { TRUE };
        });
    gtk_widget_add_controller(flipped, keys);

    GtkGesture* click = gtk_gesture_click_new();
    connect<void(GtkGestureClick*, int, double, double)>(
        flipped, click, "pressed", [flipped, h](GtkGestureClick*, int, double, double) {
            if (slots().focusable_nodes.contains(h) && gtk_widget_get_root(flipped))
                gtk_widget_grab_focus(flipped);
        });
    gtk_widget_add_controller(flipped, GTK_EVENT_CONTROLLER(click));
}

} // namespace

// The controllers wait until the container joins the focus order: until then
// they would do nothing, yet GTK asks every controller on the way about each
// focus and pointer crossing (a tab switch passes through every container
// above the page), and most containers never take the focus.
void attach_container_input(GtkWidget* flipped)
{
    if (g_object_get_data(G_OBJECT(flipped), CONTAINER_INPUT))
        return;
    g_object_set_data(G_OBJECT(flipped), CONTAINER_INPUT, GINT_TO_POINTER(1));
    if (slots().focusable_nodes.contains(key(flipped)))
        container_input_needed(flipped);
}

void container_input_needed(GtkWidget* widget)
{
    if (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), CONTAINER_INPUT)) != 1)
        return;
    g_object_set_data(G_OBJECT(widget), CONTAINER_INPUT, GINT_TO_POINTER(2));
    install_container_input(widget);
}

} // namespace zub_toolkit_gtk::detail

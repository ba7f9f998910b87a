// Keys, focus and text input of the canvas. Text input goes through a GTK
// input method context that only sees key events of a node marked for typed
// text; while it filters one, the key being interpreted names what it commits.

#include "canvas_input.hpp"
#include "owned.hpp"

#include <zub_base/g_object.hpp>
#include <zub_spec/key_routing.hpp>
#include <zub_spec/keys.hpp>

namespace zub_toolkit_gtk {

using namespace detail;
using zub_spec::keys::InterpretedKey;

namespace {

struct CanvasInput {
    NodeId node;
    zub_base::GObjectRef<GtkIMContext> im;
    std::optional<std::string> marked;
    std::optional<InterpretedKey> interpreting;
    ~CanvasInput()
    {
        if (im)
            gtk_im_context_set_client_widget(im.get(), nullptr);
    }
};

constexpr const char* INPUT_KEY = "zub-canvas-input";

CanvasInput* input_of(GtkWidget* w)
{
    return w ? static_cast<CanvasInput*>(g_object_get_data(G_OBJECT(w), INPUT_KEY)) : nullptr;
}

bool takes_text(const CanvasInput& in)
{
    return zub_spec::keys::text(in.node);
}

std::string characters_of(guint keyval)
{
    gunichar c = gdk_keyval_to_unicode(keyval);
    if (c == 0)
        return {};
    char buf[8] = {};
    int n = g_unichar_to_utf8(c, buf);
    return std::string(buf, static_cast<std::size_t>(n));
}

// Runs the key event through the input method with the key noted as being interpreted.
bool interpret(CanvasInput& in, GtkEventControllerKey* controller, guint keyval, GdkModifierType state)
{
    GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
    if (!event)
        return false;
    in.interpreting = InterpretedKey { characters_of(keyval), modifier_bits(state) };
    bool handled = gtk_im_context_filter_keypress(in.im.get(), event) != FALSE;
    in.interpreting.reset();
    return handled;
}

void place_candidates(GtkWidget* canvas, GtkIMContext* im)
{
    // The input method's candidates go against the whole canvas.
    GdkRectangle area { 0, 0, gtk_widget_get_width(canvas), gtk_widget_get_height(canvas) };
    gtk_im_context_set_cursor_location(im, &area);
}

} // namespace

void canvas_attach_input(GtkWidget* canvas, NodeId node)
{
    auto* in = new CanvasInput();
    in->node = node;
    in->im = zub_base::adopt_object(gtk_im_multicontext_new());
    gtk_im_context_set_client_widget(in->im.get(), canvas);
    gtk_im_context_set_use_preedit(in->im.get(), TRUE);
    g_object_set_data_full(G_OBJECT(canvas), INPUT_KEY, in, [](gpointer p) { delete static_cast<CanvasInput*>(p); });
    gtk_widget_set_focusable(canvas, TRUE);

    connect<void(GtkIMContext*, const char*)>(canvas, in->im.get(), "commit", [in](GtkIMContext*, const char* text) {
        in->marked.reset();
        std::string_view committed = text ? text : "";
        if (committed.empty())
            return;
        emit(in->node, zub_spec::events::KeyInput { zub_spec::keys::inserted_text(in->interpreting, committed) });
    });
    // The composition stays with the canvas; the engine sees only what is committed.
    connect<void(GtkIMContext*)>(canvas, in->im.get(), "preedit-changed", [in](GtkIMContext* im) {
        zub_base::OwnedString text;
        gtk_im_context_get_preedit_string(im, zub_base::out(text), nullptr, nullptr);
        if (text && *text)
            in->marked = text.get();
        else
            in->marked.reset();
    });
    connect<gboolean(GtkIMContext*)>(canvas, in->im.get(), "retrieve-surrounding",
                                     [](GtkIMContext*) { return gboolean { FALSE }; });

    GtkEventController* focus = gtk_event_controller_focus_new();
    connect<void(GtkEventControllerFocus*)>(canvas, focus, "enter", [in, canvas](GtkEventControllerFocus*) {
        if (takes_text(*in)) {
            place_candidates(canvas, in->im.get());
            gtk_im_context_focus_in(in->im.get());
        }
        emit_focus(in->node, true);
    });
    connect<void(GtkEventControllerFocus*)>(canvas, focus, "leave", [in](GtkEventControllerFocus*) {
        // A composition in progress is discarded with the focus.
        if (in->marked) {
            in->marked.reset();
            gtk_im_context_reset(in->im.get());
        }
        gtk_im_context_focus_out(in->im.get());
        emit_focus(in->node, false);
    });
    gtk_widget_add_controller(canvas, focus);

    GtkEventController* keys = gtk_event_controller_key_new();
    connect<gboolean(GtkEventControllerKey*, guint, guint, GdkModifierType)>(
        canvas, keys, "key-pressed", [in](GtkEventControllerKey* c, guint keyval, guint, GdkModifierType state) {
            if (!zub_spec::keys::handled(in->node))
                return gboolean { FALSE };
            std::uint8_t modifiers = modifier_bits(state);
            if (takes_text(*in)) {
                // Named keys go to the engine unless a composition is using them.
                if (auto named = named_key(keyval); named && !in->marked) {
                    emit(in->node, zub_spec::events::KeyInput { zub_spec::KeyEvent { std::string(*named), std::nullopt, modifiers } });
                    return gboolean { TRUE };
                }
                return gboolean { interpret(*in, c, keyval, state) };
            }
            auto name = key_name(keyval, state);
            if (!name)
                return gboolean { FALSE };
            emit(in->node, zub_spec::events::KeyInput { zub_spec::KeyEvent { *name, std::nullopt, modifiers } });
            return gboolean { TRUE };
        });
    connect<void(GtkEventControllerKey*, guint, guint, GdkModifierType)>(
        canvas, keys, "key-released", [in](GtkEventControllerKey* c, guint keyval, guint, GdkModifierType state) {
            if (zub_spec::keys::handled(in->node) && takes_text(*in))
                interpret(*in, c, keyval, state);
        });
    gtk_widget_add_controller(canvas, keys);

    // A press takes the keyboard focus; the press itself goes on to the gestures.
    GtkGesture* click = gtk_gesture_click_new();
    connect<void(GtkGestureClick*, int, double, double)>(canvas, click, "pressed",
                                                         [canvas](GtkGestureClick*, int, double, double) {
                                                             if (gtk_widget_get_root(canvas))
                                                                 gtk_widget_grab_focus(canvas);
                                                         });
    gtk_widget_add_controller(canvas, GTK_EVENT_CONTROLLER(click));
}

std::optional<std::string> canvas_marked_text(GtkWidget* canvas)
{
    CanvasInput* in = input_of(canvas);
    return in ? in->marked : std::nullopt;
}

} // namespace zub_toolkit_gtk

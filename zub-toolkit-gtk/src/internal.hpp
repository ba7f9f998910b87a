#pragma once

// What the backend's modules share: the handle wrapper around a GtkWidget,
// the per-thread side tables keyed by widget address, and the only way the
// backend connects to GTK callbacks (signals, sources, tick callbacks), each
// run inside the FFI panic guard.

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <zub_base/unique_function.hpp>
#include <zub_geometry/geometry.hpp>
#include <zub_process/ffi_guard.hpp>
#include <zub_spec/curve.hpp>
#include <zub_spec/props.hpp>
#include <zub_spec/sidetable.hpp>
#include <zub_spec/view.hpp>
#include <zub_toolkit_gtk/gtk.hpp>

namespace zub_toolkit_gtk::detail {

using zub_spec::Handle;
using zub_spec::NodeId;
using zub_spec::sidetable::NativeHandle;
using zub_spec::sidetable::SideTable;

inline NativeHandle key(GtkWidget* w) { return reinterpret_cast<NativeHandle>(w); }

// Owns one reference to its widget for as long as the engine holds the handle.
class GtkView final : public zub_spec::NativeView {
public:
    explicit GtkView(GtkWidget* widget);
    ~GtkView() override;
    GtkView(const GtkView&) = delete;
    GtkView& operator=(const GtkView&) = delete;
    GtkWidget* widget() const { return m_widget; }

private:
    GtkWidget* m_widget;
};

Handle wrap(GtkWidget* widget);
bool on_main_thread();
GtkWidget* widget_of(const Handle& view);

// ---- Per-thread state, keyed by widget address; `release` sweeps them all.

struct PlacedTransform {
    zub_geometry::Transform transform;
    std::optional<zub_geometry::Point> anchor;
};

struct ImageModeFlags {
    bool template_image = false;
    bool tinted = false;
    std::optional<zub_geometry::Color> tint;
};

struct LabelLook {
    std::string text;
    std::vector<zub_spec::TextRun> runs;
    zub_spec::TextFont font;
    std::optional<zub_geometry::Color> color;
    bool secondary = false;
};

struct Slots {
    SideTable<LabelLook> label_looks = SideTable<LabelLook>::build();
    SideTable<zub_geometry::Rect> base_frames = SideTable<zub_geometry::Rect>::build();
    SideTable<zub_geometry::Rect> shown_frames = SideTable<zub_geometry::Rect>::build(); // while a tween runs
    SideTable<PlacedTransform> transforms = SideTable<PlacedTransform>::build();
    SideTable<ImageModeFlags> image_modes = SideTable<ImageModeFlags>::build();
    SideTable<zub_spec::props::ButtonStyleSpec> button_styles = SideTable<zub_spec::props::ButtonStyleSpec>::build();
    SideTable<zub_spec::props::ButtonContent> button_contents = SideTable<zub_spec::props::ButtonContent>::build();
    SideTable<bool> button_selected = SideTable<bool>::build();
    SideTable<NodeId> targets = SideTable<NodeId>::build(); // control → node it reports for
    SideTable<NodeId> focusable_nodes = SideTable<NodeId>::build();
    SideTable<NodeId> native_nodes = SideTable<NodeId>::build(); // a renderer's view → the node it is made for
    SideTable<GtkWidget*> scroll_documents = SideTable<GtkWidget*>::build(); // scrolled window → document
    SideTable<bool> secure_fields = SideTable<bool>::build();
    SideTable<bool> selectable_labels = SideTable<bool>::build(); // the application asked for selection
    SideTable<bool> linked_labels = SideTable<bool>::build(); // the text carries links
};
Slots& slots();

// ---- Callbacks into the backend. Every one runs inside ffi_guard::contain
// and answers the neutral value of its result after a contained panic.

template <class Sig>
struct Trampoline;

template <class R, class... A>
struct Trampoline<R(A...)> {
    using Fn = zub_base::UniqueFunction<R(A...)>;
    static R call(A... args, gpointer data)
    {
        auto* fn = static_cast<Fn*>(data);
        if constexpr (std::is_void_v<R>)
            zub_process::ffi_guard::contain([&] { (*fn)(args...); });
        else
            return zub_process::ffi_guard::contain(R {}, [&] { return (*fn)(args...); });
    }
    static void destroy(gpointer data, GClosure*)
    {
        zub_process::ffi_guard::contain([&] { delete static_cast<Fn*>(data); });
    }
};

// Remembers (instance, handler) under `owner` so a patch of the owner can block it.
void remember_handler(GtkWidget* owner, gpointer instance, gulong handler);

// Connects `f` to the signal of `instance` with the flags; every connection
// of the backend is made here.
template <class Sig, class F>
gulong connect_with(gpointer instance, const char* signal, GConnectFlags flags, F&& f)
{
    using T = Trampoline<Sig>;
    auto* fn = new typename T::Fn(std::forward<F>(f));
    return g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(&T::call), fn, &T::destroy, flags);
}

// Connects `f` to the signal of `instance`; the handler counts as the owner's.
template <class Sig, class F>
gulong connect(GtkWidget* owner, gpointer instance, const char* signal, F&& f)
{
    gulong id = connect_with<Sig>(instance, signal, GConnectFlags {}, std::forward<F>(f));
    if (owner)
        remember_handler(owner, instance, id);
    return id;
}

template <class Sig, class F>
gulong connect(GtkWidget* widget, const char* signal, F&& f)
{
    return connect<Sig>(widget, widget, signal, std::forward<F>(f));
}

// While it lives, every handler the backend connected for the widget is blocked:
// what the model sets never comes back as input.
class PatchScope {
public:
    explicit PatchScope(GtkWidget* widget);
    ~PatchScope();
    PatchScope(const PatchScope&) = delete;
    PatchScope& operator=(const PatchScope&) = delete;

private:
    std::vector<std::pair<gpointer, gulong>> m_blocked;
};

// A focus change as GTK reports it, told to the engine once GTK is done
// moving the focus: what the engine rebuilds meanwhile (a field that starts
// editing swaps its neighbours) must not be the widgets GTK is still walking.
void emit_focus(zub_spec::NodeId node, bool gained);
// GTK takes the window's focus off a widget that leaves the window only after
// the window's next frame, and keys that come first go to that widget, lost.
// Those that take widgets away move the focus themselves: whether the focus
// is on the widget or inside it, or already on one out of its window.
bool focus_within(GtkWidget* w);
bool focus_out_of_window(GtkRoot* root);
// The focus goes to `to` when it is shown in the window, else to the window itself.
void refocus(GtkRoot* root, GtkWidget* to);
// GTK asks the X server where the pointer is whenever a shown widget gets a
// tooltip, a round trip each; a widget in no window yet needs no such answer.
void set_tooltip(GtkWidget* w, const char* text);

// Main-context sources; the job runs once. Safe from any thread.
using Job = zub_base::UniqueFunction<void()>;
guint add_idle(Job job);
// Runs before the next input event is handled.
guint add_idle_before_input(Job job);
// Runs before GTK paints the next frame.
guint add_idle_before_paint(Job job);
guint add_timeout(std::uint64_t milliseconds, Job job);
// Runs on each frame of the widget's clock while it answers true.
using Tick = zub_base::UniqueFunction<bool(GdkFrameClock*)>;
guint add_tick(GtkWidget* widget, Tick tick);

// ---- The container widget (ZubFlipped)

GtkWidget* flipped_new();
bool is_flipped(GtkWidget* widget);
void set_surface(GtkWidget* flipped, std::optional<zub_geometry::Color> fill, bool clip, double radius);
void set_section_card(GtkWidget* flipped, double radius);
void set_pane_background(GtkWidget* flipped, bool on);
// A scroll document measures exactly its content size.
void set_content_size(GtkWidget* flipped, std::optional<zub_geometry::Size> size);
// Called with the new size whenever the container's allocation changes.
using SizeObserver = zub_base::UniqueFunction<void(int width, int height)>;
void observe_size(GtkWidget* flipped, SizeObserver observer);
// The rectangle the container allocates the child at (the running tween's, else the engine's).
std::optional<zub_geometry::Rect> placed_frame(GtkWidget* child);
// The theme's colour of the name (its window or card colour), resolved for the
// current appearance through the widget's style; the fallback where it has none.
GdkRGBA theme_color(GtkWidget* w, const char* name, GdkRGBA fallback);

// ---- Text, fonts, images

PangoFontDescription* font_description(const zub_spec::TextFont& font);
PangoWeight pango_weight(zub_spec::FontWeight weight);
// Whether Pango knows the family (ASCII case ignored).
bool family_exists(const std::string& family);
// Base font and runs over the whole text; runs with bad ranges are skipped.
PangoAttrList* label_attributes(std::string_view text, const zub_spec::TextFont& font,
                                std::optional<zub_geometry::Color> color, const std::vector<zub_spec::TextRun>& runs);
// The text as markup in which only the runs' links are tags.
std::string link_markup(std::string_view text, const std::vector<zub_spec::TextRun>& runs);
bool valid_run_range(std::string_view text, std::size_t start, std::size_t end);

// Adwaita symbolic icon name of a symbol; none where the theme has none.
std::optional<std::string_view> symbol_icon_name(zub_spec::Symbol symbol);
// A paintable for an icon (theme icon, built-in outline or resource file), or null.
GdkPaintable* icon_paintable(const zub_spec::Icon& icon, int size);
// Null when the source does not resolve; encoded bytes are size-checked first.
GdkTexture* texture_for(const zub_spec::ImageSource& source);
GdkTexture* tinted(GdkTexture* texture, zub_geometry::Color tint);
// The one-colour image drawn in the foreground colour of the widget showing it.
GdkPaintable* template_paintable(GdkTexture* texture);
inline constexpr std::size_t MAX_IMAGE_BYTES = 64u << 20;
inline constexpr std::uint64_t MAX_IMAGE_PIXELS = 64u << 20;

// ---- Controls

void apply_button_style(GtkWidget* button, const zub_spec::props::ButtonStyleSpec& style);
void apply_button_content(GtkWidget* button, const zub_spec::props::ButtonContent& content);
void set_button_selected(GtkWidget* button, bool selected);
GtkWidget* new_text_field(NodeId node);
void apply_input_traits(GtkWidget* entry, const zub_spec::InputTraits& traits);
// Focus, keys and a press that focuses, for a container once it is focusable.
void attach_container_input(GtkWidget* flipped);
// The container's node joined the focus order: its controllers go on now.
void container_input_needed(GtkWidget* widget);

void set_css(GtkWidget* widget, const std::string& css);
// Shows the look on the label: plain or run-styled text, links as markup.
void apply_label_look(GtkWidget* label, const LabelLook& look);
void install_sink(zub_spec::EventSink sink);

} // namespace zub_toolkit_gtk::detail

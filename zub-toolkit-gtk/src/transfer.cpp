// Drag and drop with GDK drags and GtkDropTargetAsync. The press-and-move is
// our own drag gesture, so that a drag starts after 4 points whatever GTK's
// own threshold is; the drop side reads the drop's data asynchronously and
// finishes the drop with the target's answer.

#include "transfer.hpp"
#include "canvas.hpp"
#include "owned.hpp"
#include "state.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <zub_base/g_object.hpp>
#include <zub_base/utf8.hpp>

namespace zub_toolkit_gtk {

using namespace detail;
namespace transfer = zub_spec::transfer;
using transfer::Bytes;
using transfer::Item;
using transfer::Offer;

namespace {

constexpr std::string_view URI_LIST = "text/uri-list";
constexpr std::string_view PLAIN = "text/plain";
constexpr std::string_view PLAIN_UTF8 = "text/plain;charset=utf-8";

struct SourceRecord {
    zub_spec::DragSource source;
    std::optional<zub_geometry::Point> press;
};

SideTable<std::shared_ptr<SourceRecord>>& sources()
{
    thread_local auto table = SideTable<std::shared_ptr<SourceRecord>>::build();
    return table;
}

SideTable<transfer::Target>& targets()
{
    thread_local auto table = SideTable<transfer::Target>::build();
    return table;
}

std::string_view text_of(std::span<const std::uint8_t> bytes)
{
    return { reinterpret_cast<const char*>(bytes.data()), bytes.size() };
}

// The first line of a uri-list that is neither empty nor a comment.
std::optional<std::string> first_uri(std::span<const std::uint8_t> bytes)
{
    std::string_view text = text_of(bytes);
    if (!zub_base::utf8::is_valid(text))
        return std::nullopt;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && line.front() != '#')
            return std::string(line);
    }
    return std::nullopt;
}

// A file URI in its absolute form; none for any other URI.
std::optional<std::string> file_uri(std::string_view uri)
{
    std::string text(uri);
    if (!g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr))
        return std::nullopt;
    auto file = zub_base::adopt_object(g_file_new_for_uri(text.c_str()));
    std::optional<std::string> out;
    if (zub_base::OwnedString path { g_file_get_path(file.get()) }) {
        if (g_path_is_absolute(path.get()))
            if (zub_base::OwnedString absolute { g_file_get_uri(file.get()) })
                out = absolute.get();
    }
    return out;
}

GdkContentProvider* bytes_provider(std::string_view mime, std::span<const std::uint8_t> data)
{
    zub_base::OwnedBytes bytes(g_bytes_new(data.data(), data.size()));
    return gdk_content_provider_new_for_bytes(std::string(mime).c_str(), bytes.get());
}

// ---- The drop side

std::vector<std::string> drop_types(GdkDrop* drop)
{
    std::vector<std::string> out;
    gsize n = 0;
    const char* const* mimes = gdk_content_formats_get_mime_types(gdk_drop_get_formats(drop), &n);
    for (gsize i = 0; i < n; ++i) {
        std::string_view m = mimes[i];
        // Text offered with its charset counts as plain text too.
        std::string_view as = m == PLAIN_UTF8 ? PLAIN : m;
        if (std::find(out.begin(), out.end(), as) == out.end())
            out.emplace_back(as);
    }
    return out;
}

transfer::Location location_of(GdkDrop* drop, double x, double y)
{
    transfer::Location loc;
    loc.types = drop_types(drop);
    if (gdk_drop_get_actions(drop) & GDK_ACTION_COPY)
        loc.operations.push_back(transfer::Operation::Copy);
    loc.point = { x, y };
    loc.internal = gdk_drop_get_drag(drop) != nullptr;
    return loc;
}

bool drop_has(GdkDrop* drop, std::string_view mime)
{
    return gdk_content_formats_contain_mime_type(gdk_drop_get_formats(drop), std::string(mime).c_str()) != FALSE;
}

// One asynchronous read of a drop's data of one type.
struct Reading {
    zub_base::GObjectRef<GdkDrop> drop;
    transfer::Target target;
    transfer::Location location;
    std::string mime; // what the data is read as (the private type or an accepted one)
    zub_base::GObjectRef<GInputStream> stream;
    Bytes data;
};

void finish(std::unique_ptr<Reading> r, bool accepted)
{
    gdk_drop_finish(r->drop.get(), accepted ? GDK_ACTION_COPY : GdkDragAction(0));
}

void deliver(std::unique_ptr<Reading> r)
{
    std::optional<Offer> offer;
    if (r->mime == transfer::TRANSFER_TYPE) {
        offer = Offer::decode(r->data);
    } else if (auto items = items_from(r->mime, r->data); items && !items->empty()) {
        offer = Offer { std::move(*items) };
    }
    bool accepted = offer && r->target.deliver(r->location, std::move(*offer));
    finish(std::move(r), accepted);
}

void read_more(std::unique_ptr<Reading> r);

void chunk_read(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Reading> r(static_cast<Reading*>(data));
    zub_process::ffi_guard::contain([&] {
        zub_base::OwnedBytes chunk(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr));
        if (!chunk) {
            finish(std::move(r), false);
            return;
        }
        gsize n = 0;
        const auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk.get(), &n));
        bool end = n == 0;
        // Checked before the data grows past the limit.
        bool too_large = r->data.size() + n > transfer::MAX_ENCODED;
        if (!too_large && n)
            r->data.insert(r->data.end(), bytes, bytes + n);
        if (too_large)
            finish(std::move(r), false);
        else if (end)
            deliver(std::move(r));
        else
            read_more(std::move(r));
    });
}

void read_more(std::unique_ptr<Reading> r)
{
    GInputStream* stream = r->stream.get();
    g_input_stream_read_bytes_async(stream, 64 * 1024, G_PRIORITY_DEFAULT, nullptr, &chunk_read, r.release());
}

void stream_opened(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Reading> r(static_cast<Reading*>(data));
    zub_process::ffi_guard::contain([&] {
        r->stream = zub_base::adopt_object(gdk_drop_read_finish(GDK_DROP(source), result, nullptr, nullptr));
        if (!r->stream) {
            finish(std::move(r), false);
            return;
        }
        read_more(std::move(r));
    });
}

// The type the drop is read as: the private offer when it is there, else the
// first of the target's types the drop gives.
std::optional<std::vector<std::string>> read_types(GdkDrop* drop, const transfer::Target& target)
{
    if (drop_has(drop, transfer::TRANSFER_TYPE))
        return std::vector<std::string> { std::string(transfer::TRANSFER_TYPE) };
    for (const auto& mime : target.types) {
        if (drop_has(drop, mime))
            return std::vector<std::string> { mime };
        if (mime == PLAIN && drop_has(drop, PLAIN_UTF8))
            return std::vector<std::string> { std::string(PLAIN_UTF8) };
    }
    return std::nullopt;
}

GdkContentFormats* accepted_formats(const transfer::Target& target)
{
    GdkContentFormatsBuilder* b = gdk_content_formats_builder_new();
    for (const auto& mime : target.types) {
        gdk_content_formats_builder_add_mime_type(b, mime.c_str());
        if (mime == PLAIN)
            gdk_content_formats_builder_add_mime_type(b, std::string(PLAIN_UTF8).c_str());
    }
    gdk_content_formats_builder_add_mime_type(b, std::string(transfer::TRANSFER_TYPE).c_str());
    return gdk_content_formats_builder_free_to_formats(b);
}

// ---- The drag side

void start_drag(GtkWidget* w, GtkGesture* gesture, zub_geometry::Point press, GdkContentProvider* content)
{
    GtkNative* native = gtk_widget_get_native(w);
    GdkDevice* device = gtk_gesture_get_device(gesture);
    if (!native || !device)
        return;
    GdkSurface* surface = gtk_native_get_surface(native);
    double x = 0, y = 0;
    gtk_widget_translate_coordinates(w, GTK_WIDGET(native), press.x, press.y, &x, &y);
    double px = 0, py = 0;
    gdk_surface_get_device_position(surface, device, &px, &py, nullptr);
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(native, &sx, &sy);
    GdkDrag* drag = gdk_drag_begin(surface, device, content, GDK_ACTION_COPY, std::round(px - sx - x),
                                   std::round(py - sy - y));
    if (!drag)
        return;
    // The view as it looks now follows the pointer.
    auto live = zub_base::adopt_object(gtk_widget_paintable_new(w));
    auto image = zub_base::adopt_object(gdk_paintable_get_current_image(live.get()));
    gtk_drag_icon_set_from_paintable(drag, image.get(), static_cast<int>(press.x), static_cast<int>(press.y));
    auto done = std::make_shared<bool>(false);
    auto end = [drag, done] {
        if (*done)
            return;
        *done = true;
        g_object_unref(drag);
    };
    connect<void(GdkDrag*)>(nullptr, drag, "dnd-finished", [end](GdkDrag*) { end(); });
    connect<void(GdkDrag*, GdkDragCancelReason)>(nullptr, drag, "cancel", [end](GdkDrag*, GdkDragCancelReason) { end(); });
}

void install_source_gesture(GtkWidget* w)
{
    NativeHandle h = key(w);
    GtkGesture* gesture = gtk_gesture_drag_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(gesture), GDK_BUTTON_PRIMARY);
    connect<void(GtkGestureDrag*, double, double)>(w, gesture, "drag-begin", [h](GtkGestureDrag*, double x, double y) {
        if (auto rec = sources().get(h))
            (*rec)->press = zub_geometry::Point { x, y };
    });
    connect<void(GtkGestureDrag*, double, double)>(
        w, gesture, "drag-update", [h, w](GtkGestureDrag* g, double dx, double dy) {
            auto rec = sources().get(h);
            if (!rec || !(*rec)->press || std::hypot(dx, dy) < DRAG_THRESHOLD)
                return;
            zub_geometry::Point press = *(*rec)->press;
            (*rec)->press.reset();
            zub_spec::DragSource source = (*rec)->source;
            std::optional<Offer> offer = source ? source(press) : std::nullopt;
            if (!offer)
                return;
            auto content = zub_base::adopt_object(offer_content(*offer));
            if (!content)
                return;
            start_drag(w, GTK_GESTURE(g), press, content.get());
            // The drag has the pointer now; the press is over for the view.
            gtk_event_controller_reset(GTK_EVENT_CONTROLLER(g));
        });
    gtk_widget_add_controller(w, GTK_EVENT_CONTROLLER(gesture));
}

} // namespace

GdkContentProvider* offer_content(const Offer& offer)
{
    std::optional<Bytes> encoded = offer.encode();
    if (!encoded)
        return nullptr;
    std::vector<GdkContentProvider*> parts { bytes_provider(transfer::TRANSFER_TYPE, *encoded) };
    std::vector<std::string> written { std::string(transfer::TRANSFER_TYPE) };
    auto add = [&](std::string_view mime, std::span<const std::uint8_t> data) {
        if (std::find(written.begin(), written.end(), mime) != written.end())
            return;
        written.emplace_back(mime);
        parts.push_back(bytes_provider(mime, data));
    };
    if (!offer.items.empty()) {
        for (const auto& rep : offer.items.front().representations) {
            if (rep.mime == URI_LIST) {
                if (auto uri = first_uri(rep.bytes())) {
                    std::string line = *uri + "\r\n";
                    add(URI_LIST, { reinterpret_cast<const std::uint8_t*>(line.data()), line.size() });
                }
            } else if (transfer::valid_mime(rep.mime)) {
                add(rep.mime, rep.bytes());
                // Most programs ask for text with its charset.
                if (rep.mime == PLAIN)
                    add(PLAIN_UTF8, rep.bytes());
            }
        }
    }
    return gdk_content_provider_new_union(parts.data(), parts.size());
}

std::optional<std::vector<Item>> items_from(std::string_view mime, std::span<const std::uint8_t> data)
{
    std::vector<Item> items;
    std::size_t total = 0;
    auto add = [&](std::string_view as, std::span<const std::uint8_t> bytes) {
        if (items.size() >= transfer::MAX_ITEMS || total + bytes.size() > transfer::MAX_ENCODED)
            return false;
        total += bytes.size();
        items.push_back(Item { { transfer::Representation::make(as, Bytes(bytes.begin(), bytes.end())) } });
        return true;
    };
    if (mime != URI_LIST) {
        if (!add(mime == PLAIN_UTF8 ? PLAIN : mime, data))
            return std::nullopt;
        return items;
    }
    std::string_view text = text_of(data);
    if (!zub_base::utf8::is_valid(text))
        return items;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        // Only files count; other addresses give nothing.
        if (auto uri = file_uri(line)) {
            std::string entry = *uri + "\r\n";
            if (!add(URI_LIST, { reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size() }))
                return std::nullopt;
        }
    }
    return items;
}

namespace {

constexpr const char* DROP_TARGET_KEY = "zub-drop-target";

void remove_drop_controller(GtkWidget* w)
{
    if (auto* old = static_cast<GtkEventController*>(g_object_get_data(G_OBJECT(w), DROP_TARGET_KEY))) {
        g_object_set_data(G_OBJECT(w), DROP_TARGET_KEY, nullptr);
        gtk_widget_remove_controller(w, old);
    }
}

void install_source(GtkWidget* w, std::shared_ptr<SourceRecord> record)
{
    canvas_takes_pointer(w);
    // One gesture per view: a view that lost its source to a replacement keeps
    // its gesture, which finds the source again once the view has one.
    if (!g_object_get_data(G_OBJECT(w), "zub-drag-gesture")) {
        install_source_gesture(w);
        g_object_set_data(G_OBJECT(w), "zub-drag-gesture", w);
    }
    sources().insert(key(w), std::move(record));
}

void install_target(GtkWidget* w, const transfer::Target& target);

} // namespace

void Gtk::set_drag_source(const zub_spec::Handle& view, zub_spec::DragSource source)
{
    if (GtkWidget* w = widget_of(view))
        install_source(w, std::make_shared<SourceRecord>(SourceRecord { std::move(source), std::nullopt }));
}

void Gtk::set_drop_target(const zub_spec::Handle& view, const transfer::Target& target)
{
    if (GtkWidget* w = widget_of(view))
        install_target(w, target);
}

void moved(GtkWidget* old_view, GtkWidget* new_view)
{
    if (!old_view || !new_view || old_view == new_view)
        return;
    // The old view's gesture stays, but finds no source and starts nothing.
    if (auto record = sources().take(key(old_view))) {
        (*record)->press.reset();
        install_source(new_view, std::move(*record));
    }
    if (auto target = targets().take(key(old_view))) {
        remove_drop_controller(old_view);
        install_target(new_view, *target);
    }
}

namespace {

void install_target(GtkWidget* w, const transfer::Target& target)
{
    canvas_takes_pointer(w);
    // A new registration replaces the earlier one.
    remove_drop_controller(w);
    targets().insert(key(w), target);
    NativeHandle h = key(w);
    GtkDropTargetAsync* drop_target = gtk_drop_target_async_new(accepted_formats(target), GDK_ACTION_COPY);
    auto propose = [h](GdkDrop* drop, double x, double y) {
        auto t = targets().get(h);
        if (!t)
            return GdkDragAction(0);
        return t->proposal(location_of(drop, x, y)) == transfer::Operation::Copy ? GDK_ACTION_COPY : GdkDragAction(0);
    };
    connect<GdkDragAction(GtkDropTargetAsync*, GdkDrop*, double, double)>(
        w, drop_target, "drag-enter",
        [propose](GtkDropTargetAsync*, GdkDrop* drop, double x, double y) { return propose(drop, x, y); });
    connect<GdkDragAction(GtkDropTargetAsync*, GdkDrop*, double, double)>(
        w, drop_target, "drag-motion",
        [propose](GtkDropTargetAsync*, GdkDrop* drop, double x, double y) { return propose(drop, x, y); });
    connect<gboolean(GtkDropTargetAsync*, GdkDrop*, double, double)>(
        w, drop_target, "drop", [h](GtkDropTargetAsync*, GdkDrop* drop, double x, double y) {
            auto t = targets().get(h);
            if (!t)
                return gboolean { FALSE };
            transfer::Location loc = location_of(drop, x, y);
            if (t->proposal(loc) == transfer::Operation::None)
                return gboolean { FALSE };
            auto types = read_types(drop, *t);
            if (!types)
                return gboolean { FALSE };
            auto* r
                = new Reading { zub_base::GObjectRef<GdkDrop>::ref(drop), *t, std::move(loc), types->front(), {}, {} };
            const char* mimes[] = { r->mime.c_str(), nullptr };
            gdk_drop_read_async(drop, mimes, G_PRIORITY_DEFAULT, nullptr, &stream_opened, r);
            return gboolean { TRUE };
        });
    GtkEventController* controller = GTK_EVENT_CONTROLLER(drop_target);
    gtk_widget_add_controller(w, controller);
    g_object_set_data(G_OBJECT(w), DROP_TARGET_KEY, controller);
}

} // namespace

} // namespace zub_toolkit_gtk

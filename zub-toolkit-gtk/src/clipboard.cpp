// The clipboard of the system reached through GdkClipboard. What the
// application copies is offered to other programs; what they copy is read
// into the pasteboard's copy when GDK reports the change, so that the
// clipboard's synchronous reads always have an answer.

#include "clipboard.hpp"
#include "internal.hpp"
#include "owned.hpp"

#include <mutex>

#include <zub_base/g_object.hpp>
#include <zub_base/log.hpp>

namespace zub_toolkit_gtk {

using namespace detail;
using zub_part_clipboard::SharedBytes;

namespace {

constexpr std::size_t MAX_READ_BYTES = 64u << 20;
constexpr const char* TEXT_MIME = "text/plain;charset=utf-8";

struct TypeMime {
    std::string_view type;
    std::string_view mime;
};
constexpr TypeMime TABLE[] = {
    { zub_part_clipboard::STRING_TYPE, TEXT_MIME },
    { "public.png", "image/png" },
    { "public.jpeg", "image/jpeg" },
    { "public.tiff", "image/tiff" },
    { "com.compuserve.gif", "image/gif" },
    { "com.microsoft.bmp", "image/bmp" },
    { "public.svg-image", "image/svg+xml" },
    { "org.webmproject.webp", "image/webp" },
};

std::string mime_of(std::string_view type)
{
    for (const auto& e : TABLE)
        if (e.type == type)
            return std::string(e.mime);
    return std::string(type); // stored under its MIME type already
}

std::optional<std::string_view> type_of(std::string_view mime)
{
    for (const auto& e : TABLE)
        if (e.mime == mime)
            return e.type;
    return std::nullopt;
}

} // namespace

struct GdkPasteboard::Shared {
    std::mutex mutex;
    std::vector<std::pair<std::string, SharedBytes>> items;
    std::uint64_t generation = 0; // bumped by every local change and every outside change
    GdkClipboard* clipboard = nullptr; // main thread only
    gulong changed = 0;
    bool publish_pending = false;
    gint64 published_at = 0; // monotonic microseconds of the last claim
};

namespace {

void store(GdkPasteboard::Shared& s, std::uint64_t generation, std::string type, SharedBytes data)
{
    std::lock_guard lock(s.mutex);
    if (s.generation != generation)
        return; // something newer replaced what this read belongs to
    std::erase_if(s.items, [&](const auto& item) { return item.first == type; });
    s.items.emplace_back(std::move(type), std::move(data));
}

struct Read {
    std::shared_ptr<GdkPasteboard::Shared> shared;
    std::uint64_t generation;
    std::string type;
};

void text_read(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Read> read(static_cast<Read*>(data));
    zub_process::ffi_guard::contain([&] {
        zub_base::OwnedString text(gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr));
        if (!text)
            return;
        std::string_view view(text.get());
        if (view.size() <= MAX_READ_BYTES)
            store(*read->shared, read->generation, read->type,
                  std::make_shared<const zub_part_clipboard::Bytes>(view.begin(), view.end()));
    });
}

struct Splice {
    std::unique_ptr<Read> read;
    zub_base::GObjectRef<GOutputStream> sink;
};

void bytes_spliced(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Splice> splice(static_cast<Splice*>(data));
    zub_process::ffi_guard::contain([&] {
        gssize n = g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, nullptr);
        auto* memory = G_MEMORY_OUTPUT_STREAM(splice->sink.get());
        gsize size = g_memory_output_stream_get_data_size(memory);
        // Bounded: more than the limit is not taken at all.
        if (n > 0 && size > 0 && size <= MAX_READ_BYTES) {
            auto* p = static_cast<const std::uint8_t*>(g_memory_output_stream_get_data(memory));
            store(*splice->read->shared, splice->read->generation, splice->read->type,
                  std::make_shared<const zub_part_clipboard::Bytes>(p, p + size));
        }
    });
}

// The stream fills from the main loop's own events: it is read asynchronously.
void bytes_read(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Read> read(static_cast<Read*>(data));
    zub_process::ffi_guard::contain([&] {
        auto stream
            = zub_base::adopt_object(gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, nullptr));
        if (!stream)
            return;
        auto* splice = new Splice { std::move(read), zub_base::adopt_object(g_memory_output_stream_new_resizable()) };
        g_output_stream_splice_async(splice->sink.get(), stream.get(),
                                     static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE
                                                                           | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                                     G_PRIORITY_DEFAULT, nullptr, &bytes_spliced, splice);
    });
}

void publish(const std::shared_ptr<GdkPasteboard::Shared>& s);

// An X11 claim made right after another one is reported back as a change
// by another owner (GDK compares the first claim's time with the second's);
// within this grace the copy stays and is offered again.
constexpr gint64 OWN_CLAIM_GRACE_US = 250'000;

// Another program's content: forget the copy and read what it offers.
void take_outside(const std::shared_ptr<GdkPasteboard::Shared>& s)
{
    GdkClipboard* clipboard = s->clipboard;
    if (!clipboard || gdk_clipboard_is_local(clipboard))
        return;
    if (s->published_at != 0 && g_get_monotonic_time() - s->published_at < OWN_CLAIM_GRACE_US) {
        s->published_at = 0;
        publish(s);
        return;
    }
    std::uint64_t generation;
    {
        std::lock_guard lock(s->mutex);
        s->items.clear();
        generation = ++s->generation;
    }
    GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard);
    if (gdk_content_formats_contain_gtype(formats, G_TYPE_STRING)
        || gdk_content_formats_contain_mime_type(formats, "text/plain")
        || gdk_content_formats_contain_mime_type(formats, TEXT_MIME))
        gdk_clipboard_read_text_async(clipboard, nullptr, &text_read,
                                      new Read { s, generation, std::string(zub_part_clipboard::STRING_TYPE) });
    gsize n = 0;
    const char* const* mimes = gdk_content_formats_get_mime_types(formats, &n);
    for (gsize i = 0; i < n; ++i) {
        auto type = type_of(mimes[i]);
        if (!type || *type == zub_part_clipboard::STRING_TYPE)
            continue;
        const char* wanted[] = { mimes[i], nullptr };
        gdk_clipboard_read_async(clipboard, wanted, G_PRIORITY_DEFAULT, nullptr, &bytes_read,
                                 new Read { s, generation, std::string(*type) });
    }
}

// Offers the copy to other programs; main thread.
void publish(const std::shared_ptr<GdkPasteboard::Shared>& s)
{
    GdkClipboard* clipboard = s->clipboard;
    if (!clipboard)
        return;
    std::vector<GdkContentProvider*> providers;
    {
        std::lock_guard lock(s->mutex);
        for (const auto& [type, data] : s->items) {
            if (!data)
                continue;
            if (type == zub_part_clipboard::STRING_TYPE) {
                // A string: GDK offers it in every text form itself.
                std::string text(reinterpret_cast<const char*>(data->data()), data->size());
                GValue value = G_VALUE_INIT;
                g_value_init(&value, G_TYPE_STRING);
                g_value_set_string(&value, text.c_str());
                providers.push_back(gdk_content_provider_new_for_value(&value));
                g_value_unset(&value);
                continue;
            }
            zub_base::OwnedBytes bytes(g_bytes_new(data->data(), data->size()));
            providers.push_back(gdk_content_provider_new_for_bytes(mime_of(type).c_str(), bytes.get()));
        }
    }
    s->published_at = g_get_monotonic_time();
    if (providers.empty()) {
        gdk_clipboard_set_content(clipboard, nullptr);
        return;
    }
    auto all = zub_base::adopt_object(gdk_content_provider_new_union(providers.data(), providers.size()));
    gdk_clipboard_set_content(clipboard, all.get());
}

// One claim for a run of changes (a clear and the data that follows it).
void publish_on_main(const std::shared_ptr<GdkPasteboard::Shared>& s)
{
    {
        std::lock_guard lock(s->mutex);
        if (s->publish_pending)
            return;
        s->publish_pending = true;
    }
    std::weak_ptr<GdkPasteboard::Shared> weak = s;
    add_idle([weak] {
        auto shared = weak.lock();
        if (!shared)
            return;
        {
            std::lock_guard lock(shared->mutex);
            shared->publish_pending = false;
        }
        publish(shared);
    });
}

} // namespace

GdkPasteboard::GdkPasteboard(GdkDisplay* display, ChangeObserver observer) : m(std::make_shared<Shared>())
{
    m->clipboard = GDK_CLIPBOARD(g_object_ref(gdk_display_get_clipboard(display)));
    std::weak_ptr<Shared> weak = m;
    auto observed = std::make_shared<ChangeObserver>(std::move(observer));
    m->changed = connect<void(GdkClipboard*)>(nullptr, m->clipboard, "changed", [weak, observed](GdkClipboard*) {
        if (auto shared = weak.lock())
            take_outside(shared);
        if (*observed)
            (*observed)();
    });
    take_outside(m);
}

GdkPasteboard::~GdkPasteboard()
{
    if (m->changed)
        g_signal_handler_disconnect(m->clipboard, m->changed);
    g_object_unref(m->clipboard);
    m->clipboard = nullptr;
}

void GdkPasteboard::clear()
{
    {
        std::lock_guard lock(m->mutex);
        m->items.clear();
        ++m->generation;
    }
    publish_on_main(m);
}

bool GdkPasteboard::set_data(std::string_view type, SharedBytes data)
{
    {
        std::lock_guard lock(m->mutex);
        ++m->generation;
        std::erase_if(m->items, [&](const auto& item) { return item.first == type; });
        m->items.emplace_back(std::string(type), std::move(data));
    }
    publish_on_main(m);
    return true;
}

std::optional<SharedBytes> GdkPasteboard::data(std::string_view type)
{
    std::lock_guard lock(m->mutex);
    for (const auto& [t, d] : m->items)
        if (t == type)
            return d;
    return std::nullopt;
}

} // namespace zub_toolkit_gtk

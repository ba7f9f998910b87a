#pragma once

// Owned handles of the GLib and GIO values that are not GObjects.

#include <gio/gio.h>

#include <utility>

#include <zub_base/owned.hpp>

namespace zub_base {

namespace detail {
inline void unref_objects(GList* list) { g_list_free_full(list, g_object_unref); }
} // namespace detail

// A string or block from `g_malloc`, given up with `g_free`.
template <class T>
using GFreed = Owned<T, g_free>;
using OwnedString = GFreed<char>;
// A null-ended array of strings (`g_strfreev`).
using OwnedStrings = Owned<char*, g_strfreev>;
using OwnedError = Owned<GError, g_error_free>;
using OwnedBytes = Owned<GBytes, g_bytes_unref>;
using OwnedByteArray = Owned<GByteArray, g_byte_array_unref>;
using OwnedVariant = Owned<GVariant, g_variant_unref>;
using OwnedVariantIter = Owned<GVariantIter, g_variant_iter_free>;
using OwnedUri = Owned<GUri, g_uri_unref>;
using OwnedDateTime = Owned<GDateTime, g_date_time_unref>;
using OwnedSource = Owned<GSource, g_source_unref>;
using OwnedMainContext = Owned<GMainContext, g_main_context_unref>;
using OwnedMainLoop = Owned<GMainLoop, g_main_loop_unref>;
using OwnedOptionContext = Owned<GOptionContext, g_option_context_free>;
using OwnedSettingsSchema = Owned<GSettingsSchema, g_settings_schema_unref>;
// A list whose items belong to someone else, and one that holds a
// reference to each of its objects.
using OwnedList = Owned<GList, g_list_free>;
using OwnedObjectList = Owned<GList, detail::unref_objects>;

// The id of a source on the default main context, removed when its owner
// goes. A source that ends itself (its callback answered G_SOURCE_REMOVE)
// is let go with `release()` first: GLib warns of an id it no longer knows.
class OwnedSourceId {
public:
    OwnedSourceId() = default;
    explicit OwnedSourceId(guint id) : m_id(id) { }
    OwnedSourceId(OwnedSourceId&& other) noexcept : m_id(std::exchange(other.m_id, 0)) { }
    OwnedSourceId& operator=(OwnedSourceId&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_id, 0));
        return *this;
    }
    OwnedSourceId(const OwnedSourceId&) = delete;
    OwnedSourceId& operator=(const OwnedSourceId&) = delete;
    ~OwnedSourceId() { reset(); }

    guint get() const { return m_id; }
    explicit operator bool() const { return m_id != 0; }
    // Forgets the id without removing its source.
    guint release() { return std::exchange(m_id, 0); }
    // Removes the source held, and holds `id` instead.
    void reset(guint id = 0)
    {
        if (guint old = std::exchange(m_id, id))
            g_source_remove(old);
    }

private:
    guint m_id = 0;
};

} // namespace zub_base

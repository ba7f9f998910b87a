#pragma once

// Owned handles of the GLib and GIO values that are not GObjects.

#include <gio/gio.h>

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

} // namespace zub_base

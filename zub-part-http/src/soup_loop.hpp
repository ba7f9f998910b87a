#pragma once

// What the libsoup transport's parts share: the loop thread that runs every
// libsoup call, and the mapping of GLib errors onto the client's errors.

#include <string>
#include <thread>

#include <libsoup/soup.h>

#include <zub_base/unique_function.hpp>
#include <zub_part_http/error.hpp>

namespace zub_part_http::soup {

// One GLib main context on a thread of its own: every libsoup call of a
// transport runs there, never on the UI loop, so that blocking waits of the
// client on other threads cannot stall it.
struct Loop {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    SoupSession* session = nullptr; // loop thread only
    std::thread::id thread_id;

    ~Loop()
    {
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    // Runs `job` on the loop thread; directly when called there.
    void invoke(zub_base::UniqueFunction<void()> job)
    {
        using Job = zub_base::UniqueFunction<void()>;
        g_main_context_invoke_full(
            context, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<Job*>(data))();
                return G_SOURCE_REMOVE;
            },
            new Job(std::move(job)), [](gpointer data) { delete static_cast<Job*>(data); });
    }
    // Runs `job` on the loop thread later, also when called there.
    void post(zub_base::UniqueFunction<void()> job)
    {
        using Job = zub_base::UniqueFunction<void()>;
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                (*static_cast<Job*>(data))();
                return G_SOURCE_REMOVE;
            },
            new Job(std::move(job)), [](gpointer data) { delete static_cast<Job*>(data); });
        g_source_attach(source, context);
        g_source_unref(source);
    }
    bool on_loop_thread() const { return std::this_thread::get_id() == thread_id; }
};

template <class T>
struct GFree {
    void operator()(T* p) const { g_free(p); }
};

inline HttpError error_of(const GError* error)
{
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return HttpError::cancelled();
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        return HttpError::timed_out();
    if (error->domain == G_RESOLVER_ERROR)
        return HttpError::name_resolution();
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED)
        || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE)
        || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE))
        return HttpError::connection();
    if (error->domain == G_TLS_ERROR)
        return HttpError::tls(std::string(error->message) + " (" + std::to_string(error->code) + ")");
    if (g_error_matches(error, SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS))
        return HttpError::too_many_redirects();
    return HttpError::message(error->message);
}

} // namespace zub_part_http::soup

#pragma once

// What the libsoup transport's parts share: the loop thread that runs every
// libsoup call, and the mapping of GLib errors onto the client's errors.

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <libsoup/soup.h>

#include <zub_base/g_owned.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_part_http/error.hpp>

namespace zub_part_http::soup {

// What must end with the loop: told on the loop thread when its transport goes.
struct Stoppable {
    virtual ~Stoppable() = default;
    virtual void stop() = 0;
};

// One GLib main context on a thread of its own: every libsoup call of a
// transport runs there, never on the UI loop, so that blocking waits of the
// client on other threads cannot stall it. Once stopped it takes no more
// jobs: nothing would ever run them, and a job kept in the context would
// keep what it holds, the loop among it, alive for good.
struct Loop {
    using Job = zub_base::UniqueFunction<void()>;

    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    SoupSession* session = nullptr; // loop thread only
    // Past the cache, made when first needed (see the transport); loop thread only.
    SoupSession* uncached = nullptr;
    // How many waits for an answer run the loop further down the stack; loop thread only.
    int nested = 0;
    std::thread::id thread_id;

    ~Loop()
    {
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    // Runs `job` on the loop thread; directly when called there. False, with
    // the job dropped unrun, once the loop has stopped.
    bool invoke(Job job)
    {
        if (on_loop_thread()) {
            job();
            return true;
        }
        return queue(std::move(job));
    }
    // Runs `job` on the loop thread later, also when called there; false as above.
    bool post(Job job) { return queue(std::move(job)); }

    bool on_loop_thread() const { return std::this_thread::get_id() == thread_id; }

    // Lets the objects go later on the loop thread, where their finalizers
    // may touch libsoup's state; in place once the loop has stopped.
    void unref_later(std::vector<gpointer> objects)
    {
        struct Refs {
            std::vector<gpointer> objects;
            ~Refs()
            {
                for (gpointer object : objects)
                    if (object)
                        g_object_unref(object);
            }
        };
        auto refs = std::make_unique<Refs>();
        refs->objects = std::move(objects);
        post([refs = std::move(refs)] {});
    }

    // Loop thread only: `what` is stopped with the loop unless it is gone by then.
    void keep(std::weak_ptr<Stoppable> what)
    {
        std::erase_if(m_kept, [](const std::weak_ptr<Stoppable>& w) { return w.expired(); });
        m_kept.push_back(std::move(what));
    }
    // Loop thread only: refuses later jobs (those queued before still run
    // while the context drains) and stops what was kept.
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        auto kept = std::move(m_kept);
        m_kept.clear();
        for (auto& weak : kept)
            if (auto what = weak.lock())
                what->stop();
    }

private:
    bool queue(Job job)
    {
        std::unique_lock lock(m_mutex);
        if (m_stopped) {
            lock.unlock();
            return false; // `job` goes here, on the caller's thread
        }
        zub_base::OwnedSource source(g_idle_source_new());
        g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
        g_source_set_callback(
            source.get(),
            [](gpointer data) -> gboolean {
                (*static_cast<Job*>(data))();
                return G_SOURCE_REMOVE;
            },
            new Job(std::move(job)), [](gpointer data) { delete static_cast<Job*>(data); });
        g_source_attach(source.get(), context);
        return true;
    }

    std::mutex m_mutex;
    bool m_stopped = false;
    std::vector<std::weak_ptr<Stoppable>> m_kept; // loop thread only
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

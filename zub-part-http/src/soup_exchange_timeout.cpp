// The exchange's own time-out: libsoup's is the session's, so each exchange
// keeps its request's own, restarted by every sign of progress.

#include "soup_exchange.hpp"

#include <algorithm>
#include <memory>

namespace zub_part_http::soup_exchange {

// (Re)starts the wait for the network: libsoup's own time-out is the
// session's, so a request's own time-out is kept here.
void arm(const ExchangeRef& x)
{
    x->disarm();
    auto ms = std::clamp<long long>(x->idle_limit.count(), 1, G_MAXUINT);
    x->idle_timer = g_timeout_source_new(static_cast<guint>(ms));
    g_source_set_callback(
        x->idle_timer,
        [](gpointer data) -> gboolean {
            if (auto x = static_cast<std::weak_ptr<Exchange>*>(data)->lock()) {
                // The client's own limit bounds a question left unanswered.
                if (x->questions->waiting()) {
                    arm(x);
                    return G_SOURCE_REMOVE;
                }
                x->disarm();
                x->finish(HttpError::timed_out());
                g_cancellable_cancel(x->cancellable);
            }
            return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<Exchange>(x), [](gpointer data) { delete static_cast<std::weak_ptr<Exchange>*>(data); });
    g_source_attach(x->idle_timer, x->loop->context);
}

namespace {

// Any sign of progress while sending restarts the wait.
void rearm(SoupMessage*, gpointer data)
{
    if (auto x = static_cast<std::weak_ptr<Exchange>*>(data)->lock(); x && x->idle_timer)
        arm(x);
}
void rearm_on_event(SoupMessage* m, GSocketClientEvent, GIOStream*, gpointer data) { rearm(m, data); }
void on_wrote_headers(SoupMessage* m, gpointer data)
{
    if (auto x = static_cast<std::weak_ptr<Exchange>*>(data)->lock())
        x->wrote_request = true;
    rearm(m, data);
}
void rearm_on_data(SoupMessage* m, guint, gpointer data) { rearm(m, data); }

} // namespace

void rearm_on_progress(const ExchangeRef& x)
{
    using Weak = std::weak_ptr<Exchange>;
    auto forget = [](gpointer data, GClosure*) { delete static_cast<Weak*>(data); };
    g_signal_connect_data(x->message, "network-event", G_CALLBACK(rearm_on_event), new Weak(x), forget,
                          GConnectFlags {});
    g_signal_connect_data(x->message, "wrote-headers", G_CALLBACK(on_wrote_headers), new Weak(x), forget,
                          GConnectFlags {});
    g_signal_connect_data(x->message, "wrote-body-data", G_CALLBACK(rearm_on_data), new Weak(x), forget,
                          GConnectFlags {});
    g_signal_connect_data(x->message, "got-informational", G_CALLBACK(rearm), new Weak(x), forget, GConnectFlags {});
}

} // namespace zub_part_http::soup_exchange

// The frame clock and tweens: frame callbacks per view, and a view's frame
// moved to a new place over an animation's curve.

#include "state.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <zub_core/testing/switches.hpp>
#include <zub_spec/anim.hpp>

namespace zub_toolkit_gtk {

using namespace detail;

std::optional<Timing> timing_of(const zub_spec::AnimSpec* animation)
{
    if (!animation)
        return std::nullopt;
    return Timing { animation->curve, animation->duration_ms, animation->delay_ms };
}

void Gtk::request_frame(const zub_spec::Handle& view, zub_spec::FrameCallback callback)
{
    GtkWidget* w = widget_of(view);
    if (!w || !callback)
        return;
    auto& queue = m->frames[key(w)];
    if (!queue)
        queue = std::make_shared<FrameQueue>();
    queue->callbacks.push_back(std::move(callback));
    if (queue->ticking)
        return;
    queue->ticking = true;
    State* st = m.get();
    NativeHandle h = key(w);
    std::weak_ptr<FrameQueue> weak = queue;
    add_tick(w, [st, h, weak](GdkFrameClock*) {
        auto q = weak.lock();
        if (!q)
            return false;
        double stamp = zub_spec::frame_timestamp();
        auto due = std::move(q->callbacks);
        q->callbacks.clear();
        std::vector<zub_spec::FrameCallback> again;
        for (auto& cb : due) {
            if (cb(stamp))
                again.push_back(std::move(cb));
        }
        for (auto& cb : again)
            q->callbacks.push_back(std::move(cb));
        if (q->callbacks.empty()) {
            q->ticking = false;
            st->frames.erase(h);
            return false;
        }
        return true;
    });
}

void forget_frames(Gtk::State& state, GtkWidget* widget)
{
    state.frames.erase(key(widget));
    state.tweens.erase(key(widget));
}

void stop_tween(Gtk::State& state, GtkWidget* widget)
{
    state.tweens.erase(key(widget));
    slots().shown_frames.take(key(widget));
}

void Gtk::animate_frame(const zub_spec::Handle& view, zub_geometry::Rect to, const zub_spec::Curve& curve,
                        std::uint32_t duration_ms, std::uint32_t delay_ms)
{
    GtkWidget* w = widget_of(view);
    if (!w)
        return;
    auto from = placed_frame(w);
    stop_tween(*m, w);
    slots().base_frames.insert(key(w), to);
    GtkWidget* parent = gtk_widget_get_parent(w);
    bool jump = !from || reduce_motion() || zub_core::testing::forced_reduce_motion() || !gtk_widget_get_mapped(w)
        || *from == to || (duration_ms == 0 && !std::holds_alternative<zub_spec::curve::Spring>(curve.form));
    if (jump) {
        if (parent)
            gtk_widget_queue_allocate(parent);
        return;
    }
    std::uint64_t generation = m->next_tween++;
    m->tweens[key(w)] = generation;
    slots().shown_frames.insert(key(w), *from);
    State* st = m.get();
    NativeHandle h = key(w);
    zub_geometry::Rect start_rect = *from;
    double duration = duration_ms / 1000.0;
    double delay = delay_ms / 1000.0;
    auto started = std::make_shared<std::optional<gint64>>();
    add_tick(w, [st, h, w, generation, start_rect, to, curve, duration, delay, started](GdkFrameClock* clock) {
        auto it = st->tweens.find(h);
        if (it == st->tweens.end() || it->second != generation)
            return false;
        gint64 now = gdk_frame_clock_get_frame_time(clock);
        if (!*started)
            *started = now;
        double t = std::max(static_cast<double>(now - **started) / 1e6 - delay, 0.0);
        bool done = curve.is_settled(t, duration);
        double f = done ? 1.0 : curve.fraction(t, duration);
        auto lerp = [f](double a, double b) { return a + (b - a) * f; };
        zub_geometry::Rect shown { lerp(start_rect.x, to.x), lerp(start_rect.y, to.y), lerp(start_rect.width, to.width),
                                   lerp(start_rect.height, to.height) };
        if (done) {
            st->tweens.erase(h);
            slots().shown_frames.take(h);
        } else {
            slots().shown_frames.insert(h, shown);
        }
        if (GtkWidget* p = gtk_widget_get_parent(w))
            gtk_widget_queue_allocate(p);
        return !done;
    });
}

} // namespace zub_toolkit_gtk

#include <zub_toolkit_gtk/frame.hpp>

#include <map>
#include <memory>

#include <zub_base/g_owned.hpp>

#include "internal.hpp"

namespace zub_toolkit_gtk::frame {

using namespace detail;
namespace native = zub_core::frame::native;

namespace {

// One per view while a request is outstanding; the view's tick callback
// ends itself when its source is gone or belongs to a newer generation.
struct Source {
    std::uint64_t generation = 0;
    std::uint64_t pending = 0; // 0: none
};

struct Sources {
    std::map<NativeHandle, Source> by_view;
    std::uint64_t next_generation = 1;
};

Sources& sources()
{
    thread_local Sources s;
    return s;
}

constexpr std::uint64_t DISPLAY_INTERVAL_MS = 16;

double seconds(gint64 microseconds)
{
    return static_cast<double>(microseconds) / 1e6;
}

bool step(NativeHandle view, std::uint64_t generation, GdkFrameClock* clock)
{
    auto& all = sources().by_view;
    auto it = all.find(view);
    if (it == all.end() || it->second.generation != generation)
        return false;
    std::uint64_t handle = std::exchange(it->second.pending, 0);
    zub_spec::FrameStamp stamp;
    stamp.timestamp = seconds(gdk_frame_clock_get_frame_time(clock));
    if (GdkFrameTimings* timings = gdk_frame_clock_get_current_timings(clock)) {
        gint64 predicted = gdk_frame_timings_get_predicted_presentation_time(timings);
        if (predicted > 0)
            stamp.target = seconds(predicted);
    }
    native::deliver(handle, stamp);
    // The delivery may have asked for the next frame (keep ticking) or not.
    it = all.find(view);
    if (it == all.end() || it->second.generation != generation)
        return false;
    if (it->second.pending != 0)
        return true;
    all.erase(it);
    return false;
}

} // namespace

zub_core::frame::Cancel request(const zub_spec::Handle& view, native::Callback callback)
{
    GtkWidget* w = widget_of(view);
    std::uint64_t handle = native::register_callback(std::move(callback));
    if (!w) {
        native::cancel(handle);
        return [] { };
    }
    NativeHandle k = key(w);
    if (gtk_widget_get_frame_clock(w)) {
        auto& all = sources().by_view;
        auto it = all.find(k);
        if (it == all.end()) {
            std::uint64_t generation = sources().next_generation++;
            it = all.emplace(k, Source { generation, 0 }).first;
            add_tick(w, [k, generation](GdkFrameClock* clock) { return step(k, generation, clock); });
        }
        // A later request replaces the pending one; the earlier stays registered until cancelled.
        it->second.pending = handle;
        return [k, handle] {
            native::cancel(handle);
            auto& all = sources().by_view;
            auto it = all.find(k);
            if (it != all.end() && it->second.pending == handle)
                all.erase(it);
        };
    }
    // Shared with the timeout, which lets go of its id as it fires.
    auto source = std::make_shared<zub_base::OwnedSourceId>();
    source->reset(add_timeout(DISPLAY_INTERVAL_MS, [handle, source] {
        source->release();
        native::deliver(handle, zub_spec::FrameStamp { std::nullopt, seconds(g_get_monotonic_time()) });
    }));
    return [handle, source] {
        native::cancel(handle);
        source->reset();
    };
}

std::size_t pending_sources()
{
    return sources().by_view.size();
}

} // namespace zub_toolkit_gtk::frame

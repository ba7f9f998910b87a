// The heap as windows paint: large blocks stay mapped on their own between
// frames, a burst of frames keeps what it frees, and a quiet window gives
// it back.

#include "heap_painting.hpp"

#include "heap.hpp"
#include "internal.hpp"

#include <cstdint>
#include <memory>
#include <utility>

#include <zub_base/env.hpp>

namespace zub_toolkit_gtk {

using namespace detail;

namespace {

// Window and page images of several MiB come and go with the frames. Left to
// itself, malloc raises the size it maps blocks from the system at to the
// largest block freed, after which such images are carved from the heaps and
// their pages stay once freed: in a thread's arena even the quiet trim cannot
// give them back. A fixed size keeps them mapped and unmapped on their own.
constexpr int MMAP_THRESHOLD = 256 * 1024;

constexpr int TRIM_THRESHOLD = 128 * 1024;

bool thresholds_are_ours() { return !zub_base::env::get("MALLOC_MMAP_THRESHOLD_"); }

} // namespace

void keep_large_blocks_mapped()
{
    if (thresholds_are_ours())
        heap::set_mmap_threshold(MMAP_THRESHOLD);
}

namespace {

// Building a window and loading its pages leave the heap full of freed
// pieces (parsed themes and styles, catalogs, discarded layouts) that malloc
// keeps. Once the window has painted nothing for a while, they go back to
// the system; another burst of frames arms it again.
constexpr std::uint64_t QUIET_MS = 2000;

struct QuietTrim {
    gint64 last_paint = 0;
    bool armed = false;
};

// Whether the heap keeps what frames free until a window is quiet. One for
// the process, as malloc's settings are: any window's frame sets it again.
bool heap_holding = false;

void trim_when_quiet(const std::shared_ptr<QuietTrim>& trim, std::uint64_t after_ms)
{
    add_timeout(after_ms, [trim] {
        gint64 quiet_us = g_get_monotonic_time() - trim->last_paint;
        if (quiet_us < static_cast<gint64>(QUIET_MS) * 1000) {
            trim_when_quiet(trim, QUIET_MS - static_cast<std::uint64_t>(quiet_us / 1000));
            return;
        }
        trim->armed = false;
        if (std::exchange(heap_holding, false))
            heap::set_trim_threshold(TRIM_THRESHOLD);
        heap::trim();
    });
}

// A frame's own images (the window's, the page's: several MiB each) are
// made and dropped within it. Mapped on their own, every frame faults their
// pages in afresh, which is most of what a frame costs. While a frame paints
// they come from the heap instead, and the heap keeps the freed pages for the
// next frame of the burst; the quiet trim gives them back. Blocks made between
// frames stay mapped on their own.
constexpr int FRAME_THRESHOLD = 32 * 1024 * 1024;

void heap_while_painting(GdkFrameClock* clock)
{
    if (!thresholds_are_ours())
        return;
    connect_with<void(GdkFrameClock*)>(clock, "before-paint", GConnectFlags {}, [](GdkFrameClock*) {
        if (!std::exchange(heap_holding, true))
            heap::set_trim_threshold(FRAME_THRESHOLD);
        heap::set_mmap_threshold(FRAME_THRESHOLD);
    });
    connect_with<void(GdkFrameClock*)>(clock, "after-paint", GConnectFlags {},
                                       [](GdkFrameClock*) { heap::set_mmap_threshold(MMAP_THRESHOLD); });
}

} // namespace

void trim_after_painting(GtkWidget* window)
{
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    if (!clock)
        return;
    auto trim = std::make_shared<QuietTrim>();
    heap_while_painting(clock);
    connect_with<void(GdkFrameClock*)>(clock, "after-paint", GConnectFlags {}, [trim](GdkFrameClock*) {
        trim->last_paint = g_get_monotonic_time();
        if (!std::exchange(trim->armed, true))
            trim_when_quiet(trim, QUIET_MS);
    });
}

} // namespace zub_toolkit_gtk

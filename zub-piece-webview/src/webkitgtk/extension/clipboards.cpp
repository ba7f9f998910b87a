#include "clipboards.hpp"

#include <gdk/gdk.h>

#include <initializer_list>

namespace zub_clipboards {

// The engine reads and writes the clipboards through the browser's own
// process: this one's toolkit never uses its own. Left following them, it
// asks every new owner of a selection for its formats, and the browser's
// toolkit (GTK 4.8) keeps each answer it gives, with a handler of every event
// it reads, for the life of the program: an address field whose completion
// selects anew at each key would slow with each key, more with each page open.
void leave_to_the_browser()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return;
    // Each clipboard follows the display's events through handlers of its own.
    for (GdkClipboard* clipboard : { gdk_display_get_clipboard(display), gdk_display_get_primary_clipboard(display) })
        g_signal_handlers_block_matched(display, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, clipboard);
}

} // namespace zub_clipboards

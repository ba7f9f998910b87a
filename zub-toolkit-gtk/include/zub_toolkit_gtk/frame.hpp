#pragma once

// Display frames for the engine's frame clock, timed by the frame clock of
// the window that shows the view.

#include <zub_core/frame/frame.hpp>
#include <zub_spec/view.hpp>

namespace zub_toolkit_gtk::frame {

// Registers the callback with the engine's native frame table and delivers
// one stamp to it at the next frame of the view's window, unless the request
// is cancelled or replaced by a later one for the same view first. A view
// that has no frame clock yet (not realised) gets its stamp after one
// display interval instead. Calling the closure withdraws the request.
zub_core::frame::Cancel request(const zub_spec::Handle& view, zub_core::frame::native::Callback callback);

// Views with a frame request outstanding on their frame clock.
std::size_t pending_sources();

} // namespace zub_toolkit_gtk::frame

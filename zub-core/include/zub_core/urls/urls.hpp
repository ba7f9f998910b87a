#pragma once

// Opened URLs and shared text, carried from whichever thread they arrive on to
// the application's handlers on the main thread. Requests wait in
// process-wide queues; a drain posted to the main thread hands them over with
// no lock held. A URL no handler claims becomes a navigation route request.

#include <optional>
#include <string>
#include <string_view>

#include <zub_base/shared_function.hpp>

namespace zub_core::urls {

// True when the handler took the URL.
using UrlHandler = zub_base::SharedFunction<bool(std::string_view url)>;
using SharedTextHandler = zub_base::SharedFunction<void(std::string_view text)>;

// Any thread. An empty URL is ignored.
void request_open_url(std::string_view url);
// Main thread: offers each queued URL to the handlers in registration order.
void drain();
// Registers the handler for the lifetime of the current reactive scope.
void on_open_url(UrlHandler handler);

// Any thread. A web link in the text, or else in the second text, is opened
// as a URL; otherwise the text (or, when it is blank, the second text) is shared.
void request_shared_text(std::string_view text, std::optional<std::string_view> extra = std::nullopt);
// Main thread: hands the queued texts to the newest shared-text handler, if any.
void drain_shared();
// Main thread: the newest handler receives shared texts; texts that waited are handed over now.
void on_shared_text(SharedTextHandler handler);

// The first http or https link in the text, as a slice of it.
std::optional<std::string_view> web_link_in(std::string_view text);

// The application link of a route: ZUB_APP_SCHEME (when set and not empty)
// or "velto", then "://" and the route.
std::string launch_link(std::string_view route);

} // namespace zub_core::urls

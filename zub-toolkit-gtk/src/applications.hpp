#pragma once

// Opened files and addresses, and the content type whose handlers answer for an address.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state.hpp"

namespace zub_toolkit_gtk {

// "x-scheme-handler/{scheme}" for an address, a file's MIME type guessed
// from its name; none for text that is not an absolute URI.
std::optional<std::string> handler_type(std::string_view url);
// Web and other addresses each become an open-URL request, in order; the
// file URIs together one open-files request.
void deliver_opened(const std::vector<std::string>& uris);
void connect_open(Gtk::State& state);

} // namespace zub_toolkit_gtk

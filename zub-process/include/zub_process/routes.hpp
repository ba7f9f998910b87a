#pragma once

// A process-wide slot through which any thread asks the main thread to
// navigate: a newer request replaces one nobody took yet.

#include <optional>
#include <string>
#include <string_view>

namespace zub_process::routes {

using Notifier = void (*)();

void request(std::string_view route);
std::optional<std::string> take();
std::optional<std::string> requested();

// The first installed notifier stays; answers whether this call installed it.
bool set_notifier(Notifier notifier);

} // namespace zub_process::routes

#pragma once

// The launch-time drive: a short script from ZUB_AUTODRIVE presses, toggles,
// types into, selects, taps and drags elements by their identifiers, and
// writes window snapshots to files, once, without the automation server.
//
// Steps are separated by ";" (empty ones skipped, nothing trimmed); a step is
// "head:verb:argument", split at its first two colons. "shot:<path>" writes a
// PNG of the window; any other head is an element identifier, with the verbs
// press, toggle, value, text, select, tap and drag. Unknown identifiers and
// failed snapshots are logged as warnings; nothing else is reported.

#include <string_view>

namespace zub_core {

// Main thread, with the tree installed; runs every step at once.
void autodrive(std::string_view script);

} // namespace zub_core

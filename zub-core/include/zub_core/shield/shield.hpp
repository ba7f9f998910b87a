#pragma once

// Requests that shield the interface from the platform's own dismissal and
// edge behaviour. Each is raised with a push that answers a token and ends
// with the pop of that token, in any order; the effect is computed from all
// active requests. One counter serves the three kinds.

#include <cstdint>

namespace zub_core::shield {

// A set of screen edges, combined with bitwise or.
using Edges = std::uint8_t;

std::uint64_t push_dismiss_disabled();
void pop_dismiss_disabled(std::uint64_t token);
// Tracked: reactions that read it re-run after any dismiss or gesture request changes.
bool dismiss_disabled();

std::uint64_t push_status_bar_request(bool hidden);
void set_status_bar_request(std::uint64_t token, bool hidden);
void pop_status_bar_request(std::uint64_t token);
bool status_bar_hidden();

std::uint64_t push_gesture_deferral(Edges edges);
void pop_gesture_deferral(std::uint64_t token);
Edges deferred_edges();

} // namespace zub_core::shield

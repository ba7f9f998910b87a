#pragma once

// The sign-in bookkeeping of one window: its request counter and the one
// challenge it waits to answer. Each window keeps its own, so a challenge
// in one window never refuses another window's. Main thread only.

#include <cstdint>
#include <optional>
#include <utility>

#include <zub_piece_webview/browsing.hpp>
#include <zub_reactive/signal.hpp>
#include <zubapp/browser.hpp>

namespace zubapp::chrome::detail {

struct PendingSignIn {
    // The id of the latest challenge; 0 before the first.
    zub_reactive::Signal<std::uint64_t> counter;
    std::optional<std::pair<std::uint64_t, zub_piece_webview::browsing::AuthResponder>> slot;
};

// The window's bookkeeping, made on first use.
PendingSignIn& pending_sign_in(const browser::Browser& browser);

// Takes the responder out when the slot holds that request id.
std::optional<zub_piece_webview::browsing::AuthResponder> take_pending(const browser::Browser& browser, std::uint64_t id);

} // namespace zubapp::chrome::detail

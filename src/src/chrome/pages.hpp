#pragma once

// What the page view and the error page decide on their own, apart from the
// pieces that show it.

#include <optional>
#include <string>

#include <zub_piece_webview/renderer.hpp>
#include <zubapp/browser.hpp>

namespace zubapp::chrome::detail {

struct ErrorText {
    std::string title;
    std::string message;
    bool operator==(const ErrorText&) const = default;
};
// The error page's texts for the error; both empty without one.
ErrorText error_text(const std::optional<browser::PageError>& error);
// Asks first; on consent trusts the host's certificate for the run and loads the page again.
void visit_anyway(const browser::Tab& tab);

// The website data of the tab's web view: the shared default one, or for a
// private tab one of its own that no other tab of the process shares.
zub_piece_webview::WebProfile profile_for(const browser::Browser& browser, const browser::Tab& tab);

} // namespace zubapp::chrome::detail

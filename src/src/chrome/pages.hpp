#pragma once

// What the page view and the error page decide on their own, apart from the
// pieces that show it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// The snapshot cut to the preview's width-to-height ratio from its top
// leading corner, where a page starts; the bytes as they are when they are
// not an image or already have that shape.
std::shared_ptr<const std::vector<std::uint8_t>>
preview_crop(const std::shared_ptr<const std::vector<std::uint8_t>>& bytes, double aspect);

// Marks the current scope as the window being built, for `compact()` in what
// runs later under it.
void own_window();

} // namespace zubapp::chrome::detail

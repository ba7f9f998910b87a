#pragma once

// A self-check of content-rule lists on the WebKitGTK side: a small view that
// loads a local page with the lists attached, either once they are compiled
// or while they compile, and reads the page's title back. Nothing in the
// browser starts it; it reports what the engine did. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zub_piece_webview/content.hpp>

namespace zub_piece_webview::webkitgtk::probe {

// What one run saw.
struct Probe {
    // The lists that did not compile: (identifier, message), in the order reported.
    std::vector<std::pair<std::string, std::string>> errors;
    // The navigation was held until the lists were in place.
    bool held = false;
    // The page's "document.title"; none when the page did not load or the script failed.
    std::optional<std::string> title;
};

using Done = std::function<void(Probe)>;

// Prepares the lists (in `store_directory` when given, which names the rule
// store for the run), then makes a 320 × 240 view with them attached and
// loads the page file, with read access to the file's folder.
void start(std::vector<content::ContentRuleList> lists, std::string page_file,
           std::optional<std::string> store_directory, Done done);
// The same view, given the lists through its page content: the page is asked
// for while they compile, and waits for them.
void navigate_while_compiling(std::vector<content::ContentRuleList> lists, std::string page_file,
                              std::optional<std::string> store_directory, Done done);
// Evaluates "document.title" in the view; none when it gives no text. The view
// is a WebKitWebView.
void read_title(void* view, std::function<void(std::optional<std::string>)> done);

} // namespace zub_piece_webview::webkitgtk::probe

#pragma once

// The WebKitGTK renderer of "zub.piece.webview" nodes for the GTK backend,
// and the request filter that runs inside every web process. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_piece_webview/renderer.hpp>
#include <zub_spec/render.hpp>

namespace zub_piece_webview::webkitgtk {

inline constexpr std::string_view IMPL_LOG_TARGET = "zub_piece_webview::webkitgtk_impl";

// The renderer record the backend registers for "zub.piece.webview". Taken
// while the process starts: it also sets the environment web processes inherit.
zub_spec::Renderer renderer();

// The decision module that the web-process extension loads to decide each
// sub-resource request. The module is a shared object exporting, under the
// given prefix, `{prefix}_new`, `{prefix}_free`, `{prefix}_configure` and
// `{prefix}_decide` (see request_decider.h). The module, its configuration
// and every file it names in `files` are made readable inside the web
// process's sandbox; none of them may live under /tmp.
struct RequestDecider {
    std::string module;
    std::string prefix;
    std::string config;
    std::vector<std::string> files;
    // False while the configuration decides for no page yet (what it decides
    // with is still being made): a view with a request filter holds its
    // navigation until a ready configuration comes or its rule lists are attached.
    bool ready = true;
    // True while the configuration blocks nothing: web processes load the
    // module only once a configuration that may block reaches them.
    bool idle = false;
};

// Set it before the first view: the module and the sandbox's files are fixed
// when web processes start. A changed configuration reaches the processes
// already running too, for their next requests.
void set_request_decider(std::optional<RequestDecider> decider);
// Told on the main thread, once per reason, when a web process runs without
// the decider it was given (the reason is logged as an error too).
void on_request_filter_failure(std::function<void(const std::string&)> handler);

// Makes a view of this profile ahead, so that the next view made for the
// profile finds its web process running: starting one is most of a new
// page's wait. One is kept per profile, none for a private one. A new
// decision module lets the views kept ready go.
void keep_view_ready(const WebProfile& profile);

// The folder the web-process extension is installed in.
std::string extension_directory();

// The folder of compiled rule lists; the cache folder's "content-rules" when unset.
void set_rule_store_directory(std::optional<std::string> directory);

} // namespace zub_piece_webview::webkitgtk

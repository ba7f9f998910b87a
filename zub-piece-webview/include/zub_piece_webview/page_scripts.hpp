#pragma once

// The scripts a web view puts into every page: the message bridge that gives
// pages `window.zubMessage(name, payload)`, one script per user style sheet,
// and the application's own user scripts; and the record a renderer prepares
// its pages from.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <zub_piece_webview/content.hpp>

namespace zub_piece_webview::content {

// When a user script runs; the platform's values.
enum class InjectionTime : std::uint8_t { DocumentStart = 0, DocumentEnd = 1 };
// Which frames of a page a user script goes into.
enum class Frames : bool { Every, MainOnly };

struct UserScript {
    std::shared_ptr<const std::string> source;
    InjectionTime injection_time = InjectionTime::DocumentStart;
    bool main_frame_only = false; // false: every frame

    UserScript(std::string source_, InjectionTime time, Frames frames);
    const std::string& text() const { return *source; }
    friend bool operator==(const UserScript& a, const UserScript& b);
};

// What a renderer needs to prepare a view's pages.
struct PageContent {
    std::vector<ContentRuleList> rule_lists;
    std::vector<UserScript> scripts;
    std::vector<std::shared_ptr<const std::string>> styles;
    std::vector<std::string> handler_names;
    std::shared_ptr<RequestHooks> hooks; // present when the application set a request filter
    bool media_handler = false;
};

// How the bridge reaches its host.
struct BridgeTransport {
    struct WebKit {};
    struct PostMessage {};
    struct HostWebView {};
    // The expression of a host function that takes the JSON envelope text.
    struct HostFunction {
        std::string function;
    };
    std::variant<WebKit, PostMessage, HostWebView, HostFunction> value;
};

// The scripts to install, in installation order: the bridge (only with
// handler names), the style scripts (unless the renderer installs style
// sheets itself), then the application's scripts.
std::vector<UserScript> page_scripts(const PageContent& content, const BridgeTransport& transport, bool native_styles);

// The bridge script for these handler names.
std::string bridge_script(const std::vector<std::string>& handler_names, const BridgeTransport& transport);
// The body of the bridge's send function for one transport.
std::string bridge_send_body(const BridgeTransport& transport);
// A script that adds one style sheet, marked "data-zub-user-style", to the document.
std::string style_script(std::string_view css);

} // namespace zub_piece_webview::content

#pragma once

// What the web view piece tells whatever renders a node: the props record at
// creation, patches afterwards (the only way in), the renderer choice with
// its capability queries, and the registries through which an adapter for a
// second engine could announce itself. No adapter registers in this system,
// so the second engine is always unavailable.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_core/build/build.hpp>
#include <zub_core/tree/node_key.hpp>
#include <zub_piece_webview/events.hpp>
#include <zub_piece_webview/load_errors.hpp>
#include <zub_piece_webview/page_scripts.hpp>
#include <zub_piece_webview/resources.hpp>
#include <zub_spec/caps.hpp>
#include <zub_spec/node.hpp>
#include <zub_spec/view.hpp>

namespace zub_piece_webview {

using zub_core::tree::RNode;
using zub_spec::Support;

inline constexpr std::string_view WEBVIEW_KIND = "zub.piece.webview";
inline constexpr std::string_view CANVAS_KIND = "zub.canvas";

enum class WebRenderer : std::uint8_t { WebView = 0, Servo = 1 };
// "WebView" or "Servo".
std::string_view debug_name(WebRenderer renderer);

// Which website data a view uses.
struct WebProfile {
    std::string name; // empty for the default profile
    std::optional<std::string> identifier;
    bool is_private = false;

    static WebProfile default_profile() { return {}; }
    bool is_default() const { return name.empty() && !identifier && !is_private; }
    // "zub-" and 16 hexadecimal digits of the FNV-1a hash of name, identifier and private flag.
    std::string storage_key() const;
    friend bool operator==(const WebProfile&, const WebProfile&) = default;
};

// The two items of the link context menu of a view with a new-tab handler.
struct TabLinkLabels {
    std::string new_tab;
    std::string background_tab;
    friend bool operator==(const TabLinkLabels&, const TabLinkLabels&) = default;
};

// The props record of a "zub.piece.webview" node.
struct WebProps {
    WebProfile profile;
    std::string url; // "about:blank" for a blocked view
    std::string inline_site;
    std::string inline_page;
    content::PageContent content;
    std::optional<TabLinkLabels> link_labels;
    browsing::UserAgent user_agent;
    double zoom = 1.0;
    bool desktop_mode = false;
    bool javascript = true;
    std::optional<resources::ResourceProvider> resources;
    std::uint64_t store_key = 0;
    bool sign_in = false;
    bool downloads = false;
    bool crash_handled = false;
    bool swipe_navigation = false;
    WebRenderer renderer = WebRenderer::WebView;
    bool confine_to_resources = false;
    bool intercept_links = false;
    bool site_reads_all_assets = false;
    bool transparent = false;
    bool scroll_reports = false;
};

// One change sent to the renderer of a built node, in this order.
struct WebPatch {
    struct Navigate { std::string url; };
    struct GoBack {};
    struct GoForward {};
    struct Stop {};
    struct Reload {};
    struct ReloadFromOrigin {};
    struct Eval { std::uint64_t id = 0; std::string script; };
    struct ReportState {};
    struct SetZoom { double zoom = 1.0; };
    struct SetDesktopMode { bool on = false; };
    struct SetJavaScript { bool on = true; };
    struct SetRuleLists { std::vector<content::ContentRuleList> lists; };
    struct AnswerMessage { std::uint64_t id = 0; std::optional<std::string> answer; };
    struct AnswerMedia { std::uint64_t id = 0; bool allow = false; };
    // The answer JSON may carry a password: never logged or shown.
    struct AnswerPrompt { std::uint64_t id = 0; std::string answer; };

    std::variant<Navigate, GoBack, GoForward, Stop, Reload, ReloadFromOrigin, Eval, ReportState, SetZoom,
                 SetDesktopMode, SetJavaScript, SetRuleLists, AnswerMessage, AnswerMedia, AnswerPrompt>
        value;

    // "Navigate", "GoBack", …, "AnswerPrompt".
    std::string_view kind_name() const;
    // The kind and the request or prompt id, never a payload: what logs may show.
    std::string debug_text() const;
};

// What an adapter host reports: private browsing, profiles, clearing data.
struct Capabilities {
    std::uint8_t private_browsing = 2;
    std::uint8_t profiles = 2;
    std::uint8_t clear_data = 2;
    // A first byte of 255: the host reports no capabilities.
    bool reports() const { return private_browsing != 255; }
    friend bool operator==(const Capabilities&, const Capabilities&) = default;
};

// ---- Capability queries

bool available(WebRenderer renderer);
Support zoom_support(WebRenderer renderer);
Support request_filter_support(WebRenderer renderer);
Support private_browsing_support(WebRenderer renderer);
Support profile_support(WebRenderer renderer);
Support clear_data_support(WebRenderer renderer);
// The platform engine's answer: named network sessions always exist here.
Support profile_support();

namespace renderer {

enum class RegistrationError : std::uint8_t { Unavailable, NotUiThread, AlreadyRegistered, NativeRenderer };
std::string_view message(RegistrationError error);

// An adapter that makes native views for the second engine.
namespace gtk {
struct Host {
    zub_spec::Handle (*make)(const WebProps& props, zub_spec::NodeId node) = nullptr;
    bool (*update)(const zub_spec::Handle& view, const WebPatch& patch) = nullptr;
    bool (*release)(const zub_spec::Handle& view) = nullptr;
    Capabilities capabilities;
};
zub_base::Result<void, RegistrationError> register_host(WebRenderer renderer, const Host& host);
const Host* get(WebRenderer renderer);
} // namespace gtk

// An adapter that draws the second engine into canvas nodes.
namespace surface {
struct Host {
    void (*attach)(zub_core::build::BuildCx& cx, RNode node, const WebProps& props) = nullptr;
    void (*send)(RNode node, const WebPatch& patch) = nullptr;
    void (*detach)(RNode node) = nullptr;
    Capabilities capabilities;
};
zub_base::Result<void, RegistrationError> register_host(WebRenderer renderer, const Host& host);
const Host* get(WebRenderer renderer);
bool owns(RNode node);
// Takes the node over: it leaves the host when the current scope is disposed.
void attach(const Host& host, zub_core::build::BuildCx& cx, RNode node, const WebProps& props);
} // namespace surface

// The capabilities of the host that serves the renderer; none for the platform engine.
std::optional<Capabilities> capabilities(WebRenderer renderer);

// The one path for patches: a surface host's node gets it from the host,
// every other node through the tree (and so the toolkit's renderer).
void send_patch(RNode node, WebPatch patch);

// ---- For renderers: event and reply formats

using zub_piece_webview::blocked_event;
using zub_piece_webview::content_rules_error_event;
using zub_piece_webview::media_event;
using zub_piece_webview::new_tab_event;
using zub_piece_webview::page_state_event;
using zub_piece_webview::script_message_event;

// "1", U+001F, the value as compact JSON (JSON null for text that is not JSON).
std::string success_json(std::string_view json);
// "0", U+001F, name, U+001F, message.
std::string engine_error(std::string_view name, std::string_view message);
// The JSON (compact) of a website-data request, the JSON null when what
// follows the marker is not JSON; none for any other text.
std::optional<std::string> data_request(std::string_view script);
// A resource-scheme request answered from the registered provider.
resources::ResourceResponse resource_response(std::uint64_t provider, std::string_view url, std::string_view method,
                                              std::string_view range);

} // namespace renderer

} // namespace zub_piece_webview

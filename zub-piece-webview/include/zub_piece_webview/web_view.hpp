#pragma once

// The web view piece: a value the application configures with chained
// calls and places in its tree. Building it creates one native leaf of kind
// "zub.piece.webview" whose props tell the renderer what to show, binds the
// application's signals to patches, and turns the renderer's events back
// into signal writes and handler calls. The piece never touches the engine.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_piece_webview/browsing.hpp>
#include <zub_piece_webview/content.hpp>
#include <zub_piece_webview/eval.hpp>
#include <zub_piece_webview/events.hpp>
#include <zub_piece_webview/page_scripts.hpp>
#include <zub_piece_webview/renderer.hpp>
#include <zub_piece_webview/resources.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_reactive/binding.hpp>
#include <zub_reactive/trigger.hpp>
#include <zub_spec/resource.hpp>

namespace zub_piece_webview {

using zub_pieces::canvas::Reactive;

inline constexpr std::string_view LOG_TARGET = "zub_piece_webview";

// What a link handler decided; any other value behaves as Handled.
enum class LinkAction : std::uint8_t { Open = 0, Load = 1, Handled = 2 };

// Views of one web session share website data and resources.
struct WebSession {
    std::uint64_t id = 0;
    // The same name gives the same session on this thread; numbers start at 1.
    static WebSession global(std::string_view name);
    friend bool operator==(const WebSession&, const WebSession&) = default;
};

struct WebSettings {
    // Not a positive finite number: 1.0; otherwise limited to 0.25 … 5.0.
    static double clamp_zoom(double value);
};

struct RendererUnavailable {
    WebRenderer renderer = WebRenderer::Servo;
    // "{renderer} renderer is unavailable in this build".
    std::string text() const;
};

using LinkHandler = zub_base::SharedFunction<LinkAction(const std::string&)>;
using NewTabHandler = zub_base::SharedFunction<void(const NewTabRequest&)>;
using AddressHandler = zub_base::SharedFunction<void()>;
using RulesErrorHandler = zub_base::SharedFunction<void(const content::ContentRulesError&)>;
using MediaHandler = zub_base::SharedFunction<bool(const content::MediaRequest&)>;
using MessageHandler = zub_base::SharedFunction<std::optional<std::string>(const content::ScriptMessage&)>;

class WebView {
public:
    // Registers the "zub.webview.eval" piece operation every time.
    explicit WebView(zub_reactive::AnyBinding<std::string> url);

    // ---- The builder operations code generic over builders uses
    WebView user_agent(browsing::UserAgent agent) &&;
    WebView user_script(content::UserScript script) &&;
    WebView request_filter(std::shared_ptr<const content::RequestFilter> filter) &&;
    WebView profile(WebProfile profile) &&;
    WebView resources(resources::ResourceProvider provider) &&;

    // Refused for a renderer that is not available.
    zub_base::Result<WebView, RendererUnavailable> renderer(WebRenderer renderer) &&;
    // Registering a name again replaces the earlier handler and moves the name last.
    WebView on_script_message(std::string name, MessageHandler handler) &&;

    // ---- One setter per remaining field
    WebView session(WebSession session) &&;
    WebView zoom(Reactive<double> zoom) &&;
    WebView desktop_mode(Reactive<bool> on) &&;
    WebView javascript(Reactive<bool> on) &&;
    WebView content_rules(Reactive<std::vector<content::ContentRuleList>> lists) &&;
    WebView styles(std::vector<std::shared_ptr<const std::string>> styles) &&;
    WebView inline_site(std::string site, std::string page, bool reads_all_assets = false) &&;
    WebView confine_navigation(bool on) &&;
    WebView transparent(bool on) &&;
    WebView swipe_navigation(bool on) &&;
    WebView page_state(zub_reactive::AnyBinding<PageState> binding) &&;
    WebView scroll_state(zub_reactive::AnyBinding<ScrollState> binding) &&;
    // Each notification loads the address binding's value. A view built after
    // one loads that value as it is built: a load never waits for its view.
    WebView load_trigger(zub_reactive::Trigger trigger) &&;
    WebView back_trigger(zub_reactive::Trigger trigger) &&;
    WebView forward_trigger(zub_reactive::Trigger trigger) &&;
    WebView stop_trigger(zub_reactive::Trigger trigger) &&;
    WebView reload_trigger(zub_reactive::Trigger trigger) &&;
    WebView reload_from_origin_trigger(zub_reactive::Trigger trigger) &&;
    WebView js(JsHandle handle) &&;
    WebView on_new_tab(TabLinkLabels labels, NewTabHandler handler) &&;
    WebView on_link(LinkHandler handler) &&;
    WebView on_external_link(LinkHandler handler) &&;
    WebView on_address(AddressHandler handler) &&;
    WebView on_blocked(content::BlockedHandler handler) &&;
    WebView on_rules_error(RulesErrorHandler handler) &&;
    WebView on_media(MediaHandler handler) &&;
    WebView on_dialog(zub_base::SharedFunction<void(browsing::DialogRequest, browsing::DialogResponder)> handler) &&;
    WebView on_auth(zub_base::SharedFunction<void(browsing::AuthRequest, browsing::AuthResponder)> handler) &&;
    WebView on_download(zub_base::SharedFunction<void(browsing::DownloadRequest, browsing::DownloadResponder)> handler) &&;
    WebView on_load_error(zub_base::SharedFunction<void(const browsing::LoadError&)> handler) &&;
    WebView on_renderer_gone(zub_base::SharedFunction<void(const browsing::RendererGone&)> handler) &&;

    zub_core::tree::RNode build(zub_core::build::BuildCx& cx) &&;

    struct Fields;

private:
    friend WebView web_view_resources(resources::ResourceProvider provider, std::string_view path);
    std::shared_ptr<Fields> m_fields;
};

// A view showing a provider's resource: its address is a new signal of the
// current scope, and its navigation stays inside the provider.
WebView web_view_resources(resources::ResourceProvider provider, std::string_view path);

// The five operations code generic over builders may use.
template <class B>
concept WebViewBuilder = requires(B b, browsing::UserAgent agent, content::UserScript script,
                                  std::shared_ptr<const content::RequestFilter> filter, WebProfile profile,
                                  resources::ResourceProvider provider) {
    { std::move(b).user_agent(agent) } -> std::same_as<B>;
    { std::move(b).user_script(script) } -> std::same_as<B>;
    { std::move(b).request_filter(filter) } -> std::same_as<B>;
    { std::move(b).profile(profile) } -> std::same_as<B>;
    { std::move(b).resources(provider) } -> std::same_as<B>;
};

// ---- Inline sites

struct PrepareError {
    struct MissingIndex {
        std::string directory;
    };
    struct Extract {
        std::string message;
    };
    std::variant<MissingIndex, Extract> value;
    // "no index.html under resource/assets/{directory}", "extracting the inline site: {message}".
    std::string text() const;
};

// The directory name without leading and trailing "/".
std::string into_inline_site(const zub_spec::resource::AssetDir& dir);
// The inline-site text, once "{directory}/index.html" opens.
zub_base::Result<std::string, PrepareError> prepare_site(const zub_spec::resource::AssetDir& dir);

// ---- Links

// Hands the address to the system.
void open_app_link(std::string_view url);
// Whether a navigation leaves the current document (and so goes to the application).
bool external_document_link(std::optional<std::string_view> current, std::string_view target, bool link_activated,
                            bool no_target_frame, bool suppressed);

} // namespace zub_piece_webview

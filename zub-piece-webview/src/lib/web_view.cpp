#include <zub_piece_webview/web_view.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <fmt/core.h>

#include <zub_base/log.hpp>
#include <zub_core/present/present.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_spec/props.hpp>

namespace zub_piece_webview {

using zub_core::tree::RNode;

struct WebView::Fields {
    zub_reactive::AnyBinding<std::string> url;
    std::optional<WebSession> session;
    WebProfile profile;
    WebRenderer renderer = WebRenderer::WebView;
    browsing::UserAgent user_agent = browsing::UserAgent::engine();
    std::optional<Reactive<double>> zoom;
    std::optional<Reactive<bool>> desktop_mode;
    std::optional<Reactive<bool>> javascript;
    std::optional<Reactive<std::vector<content::ContentRuleList>>> content_rules;
    std::vector<content::UserScript> user_scripts;
    std::vector<std::shared_ptr<const std::string>> styles;
    std::vector<std::pair<std::string, MessageHandler>> message_handlers;
    std::shared_ptr<const content::RequestFilter> request_filter;
    std::optional<resources::ResourceProvider> resources;
    std::optional<std::string> inline_site;
    std::string inline_page;
    bool site_reads_all_assets = false;
    bool confine_navigation = false;
    bool transparent = false;
    bool swipe_navigation = false;
    std::optional<zub_reactive::AnyBinding<PageState>> page_state;
    std::optional<zub_reactive::AnyBinding<ScrollState>> scroll_state;
    std::optional<zub_reactive::Trigger> load, back, forward, stop, reload, reload_from_origin;
    std::optional<JsHandle> js;
    std::optional<std::pair<TabLinkLabels, NewTabHandler>> on_new_tab;
    LinkHandler on_link;
    LinkHandler on_external_link;
    AddressHandler on_address;
    content::BlockedHandler on_blocked;
    RulesErrorHandler on_rules_error;
    MediaHandler on_media;
    browsing::Handlers handlers;

    explicit Fields(zub_reactive::AnyBinding<std::string> address) : url(address) {}
};

namespace {

// (renderer, store key) → the provider and address the first view of that web session used.
struct SessionResources {
    resources::ResourceProvider provider;
    std::string url;
};

struct PieceTables {
    std::map<std::string, std::uint64_t, std::less<>> session_keys;
    std::uint64_t next_session = 1;
    std::map<std::pair<WebRenderer, std::uint64_t>, SessionResources> session_resources;
};

PieceTables& piece_tables()
{
    thread_local PieceTables tables;
    return tables;
}

constexpr std::uint64_t FNV_PRIME = 0x100000001b3ULL;

std::uint64_t store_key_of(const std::optional<WebSession>& session, const WebProfile& profile)
{
    if (!session)
        return 0;
    if (profile.is_default())
        return session->id;
    std::uint64_t hash = session->id;
    for (unsigned char c : profile.storage_key()) {
        hash ^= c;
        hash *= FNV_PRIME;
    }
    return hash;
}

// A private profile, or a named one, needs a host that can keep its data apart.
bool blocked_view(WebRenderer renderer, const WebProfile& profile)
{
    if (renderer == WebRenderer::WebView)
        return false;
    auto caps = renderer::capabilities(renderer);
    bool reports = caps && caps->reports();
    if (profile.is_private && (!reports || caps->private_browsing == 2))
        return true;
    bool named = profile.is_private || !profile.name.empty() || profile.identifier.has_value();
    return named && (!reports || caps->profiles == 2);
}

// What the event handler and the effects share.
struct Live {
    RNode node;
    bool blocked = false;
    zub_reactive::AnyBinding<std::string> url;
    std::shared_ptr<content::BlockedSink> blocked_sink;
    std::shared_ptr<LatestSink<PageState>> page_sink;
    std::shared_ptr<LatestSink<ScrollState>> scroll_sink;
    std::vector<std::pair<std::string, MessageHandler>> message_handlers;
    std::optional<NewTabHandler> on_new_tab;
    LinkHandler on_link;
    LinkHandler on_external_link;
    AddressHandler on_address;
    RulesErrorHandler on_rules_error;
    MediaHandler on_media;
    browsing::Handlers handlers;
    std::shared_ptr<browsing::PageDialogs> dialogs = std::make_shared<browsing::PageDialogs>();

    explicit Live(zub_reactive::AnyBinding<std::string> address) : url(address) {}

    void send(WebPatch patch) const
    {
        if (!blocked)
            renderer::send_patch(node, std::move(patch));
    }
    // A navigation of the view's own leaves its page and the page's dialogs.
    void navigate(WebPatch patch) const
    {
        dialogs->leave();
        send(std::move(patch));
    }

    void on_event(const zub_spec::Event& event) const;
    void on_link_event(const std::string& address) const;
};

void Live::on_link_event(const std::string& address) const
{
    bool engine = browsing::engine_scheme(address);
    if (!on_link && (!on_external_link || engine)) {
        zub_core::tree::open_url(address);
        return;
    }
    const LinkHandler& handler = (on_external_link && !engine) ? on_external_link : on_link;
    LinkAction action = handler(address);
    if (action == LinkAction::Open)
        zub_core::tree::open_url(address);
    else if (action == LinkAction::Load && engine)
        navigate(WebPatch { WebPatch::Navigate { address } });
}

void Live::on_event(const zub_spec::Event& event) const
{
    const auto* custom = event.get_if<zub_spec::events::Custom>();
    if (!custom)
        return;
    double code = custom->number;
    const std::string& payload = custom->text;
    if (code >= 1) {
        resolve(static_cast<std::uint64_t>(std::min(code, 1.8e19)), payload);
        return;
    }
    if (code == CODE_STATE) {
        if (page_sink)
            if (auto state = decode_page_state(payload))
                page_sink->report(std::move(*state));
    } else if (code == CODE_SCROLL) {
        if (scroll_sink)
            if (auto state = decode_scroll_state(payload))
                scroll_sink->report(*state);
    } else if (code == CODE_BLOCKED) {
        if (!blocked_sink)
            return;
        if (auto loads = content::read_blocked_loads(payload))
            blocked_sink->extend(std::move(*loads));
        else if (auto load = content::read_blocked_load(payload))
            blocked_sink->push(std::move(*load));
    } else if (code == CODE_MESSAGE) {
        auto report = content::read_message_report(payload);
        if (!report)
            return;
        std::optional<std::string> answer;
        for (const auto& [name, handler] : message_handlers)
            if (name == report->message.name) {
                answer = handler(report->message);
                break;
            }
        send(WebPatch { WebPatch::AnswerMessage { report->id, std::move(answer) } });
    } else if (code == CODE_RULES) {
        if (auto error = content::read_content_rules_error(payload); error && on_rules_error)
            on_rules_error(*error);
    } else if (code == CODE_MEDIA) {
        auto report = content::read_media_report(payload);
        if (!report)
            return;
        bool allow = on_media ? on_media(report->request) : false;
        send(WebPatch { WebPatch::AnswerMedia { report->id, allow } });
    } else if (code == CODE_PROMPT) {
        RNode target = node;
        bool is_blocked = blocked;
        handlers.prompt(payload,
                        browsing::ReplyTarget([target, is_blocked](std::uint64_t id, browsing::Answer answer) {
                            if (!is_blocked)
                                renderer::send_patch(target, WebPatch { WebPatch::AnswerPrompt { id, answer.to_json() } });
                        }),
                        dialogs);
    } else if (code == CODE_NOTICE) {
        handlers.notice(payload);
    } else if (code == CODE_NEW_TAB) {
        if (on_new_tab)
            if (auto request = NewTabRequest::parse(payload))
                (*on_new_tab)(*request);
    } else if (code == CODE_LINK) {
        on_link_event(payload);
    } else if (code == CODE_URL) {
        url.set(payload);
        if (on_address)
            on_address();
    }
}

zub_async::Task<void> report_state_soon(std::shared_ptr<const Live> live)
{
    co_await zub_core::present::sleep(0);
    live->send(WebPatch { WebPatch::ReportState {} });
}

} // namespace

// ---- Small helpers

WebSession WebSession::global(std::string_view name)
{
    auto& tables = piece_tables();
    auto it = tables.session_keys.find(name);
    if (it == tables.session_keys.end())
        it = tables.session_keys.emplace(std::string(name), tables.next_session++).first;
    return WebSession { it->second };
}

double WebSettings::clamp_zoom(double value)
{
    if (!std::isfinite(value) || value <= 0)
        return 1.0;
    return std::clamp(value, 0.25, 5.0);
}

std::string RendererUnavailable::text() const { return fmt::format("{} renderer is unavailable in this build", debug_name(renderer)); }

std::string PrepareError::text() const
{
    if (const auto* m = std::get_if<MissingIndex>(&value))
        return "no index.html under resource/assets/" + m->directory;
    return "extracting the inline site: " + std::get<Extract>(value).message;
}

std::string into_inline_site(const zub_spec::resource::AssetDir& dir)
{
    std::string_view name = dir.name;
    while (name.starts_with('/'))
        name.remove_prefix(1);
    while (name.ends_with('/'))
        name.remove_suffix(1);
    return std::string(name);
}

zub_base::Result<std::string, PrepareError> prepare_site(const zub_spec::resource::AssetDir& dir)
{
    std::string site = into_inline_site(dir);
    if (!zub_spec::resource::open_resource(site + "/index.html"))
        return zub_base::Err { PrepareError { PrepareError::MissingIndex { site } } };
    return site;
}

void open_app_link(std::string_view url) { zub_core::tree::open_url(url); }

bool external_document_link(std::optional<std::string_view> current, std::string_view target, bool link_activated,
                            bool no_target_frame, bool suppressed)
{
    if (target.empty() || suppressed || (!link_activated && !no_target_frame) || target == "about:blank")
        return false;
    if (!current)
        return true;
    auto cut = [](std::string_view u) { return u.substr(0, u.find('#')); };
    return cut(*current) != cut(target);
}

// ---- The builder

WebView::WebView(zub_reactive::AnyBinding<std::string> url) : m_fields(std::make_shared<Fields>(url)) { register_script_eval(); }

WebView web_view_resources(resources::ResourceProvider provider, std::string_view path)
{
    auto url = zub_reactive::AnyBinding<std::string>::create(zub_reactive::Signal<std::string>::create(provider.url(path)));
    WebView view(url);
    view.m_fields->resources = std::move(provider);
    view.m_fields->confine_navigation = true;
    return view;
}

#define ZUB_SETTER(signature, body)   \
    WebView WebView::signature&&      \
    {                                 \
        body;                         \
        return std::move(*this);      \
    }

ZUB_SETTER(user_agent(browsing::UserAgent agent), m_fields->user_agent = std::move(agent))
ZUB_SETTER(user_script(content::UserScript script), m_fields->user_scripts.push_back(std::move(script)))
ZUB_SETTER(request_filter(std::shared_ptr<const content::RequestFilter> filter), m_fields->request_filter = std::move(filter))
ZUB_SETTER(profile(WebProfile profile), m_fields->profile = std::move(profile))
ZUB_SETTER(resources(resources::ResourceProvider provider), m_fields->resources = std::move(provider))
ZUB_SETTER(session(WebSession session), m_fields->session = session)
ZUB_SETTER(zoom(Reactive<double> zoom), m_fields->zoom = std::move(zoom))
ZUB_SETTER(desktop_mode(Reactive<bool> on), m_fields->desktop_mode = std::move(on))
ZUB_SETTER(javascript(Reactive<bool> on), m_fields->javascript = std::move(on))
ZUB_SETTER(content_rules(Reactive<std::vector<content::ContentRuleList>> lists), m_fields->content_rules = std::move(lists))
ZUB_SETTER(styles(std::vector<std::shared_ptr<const std::string>> styles), m_fields->styles = std::move(styles))
ZUB_SETTER(inline_site(std::string site, std::string page, bool reads_all_assets),
           m_fields->inline_site = std::move(site);
           m_fields->inline_page = std::move(page); m_fields->site_reads_all_assets = reads_all_assets)
ZUB_SETTER(confine_navigation(bool on), m_fields->confine_navigation = on)
ZUB_SETTER(transparent(bool on), m_fields->transparent = on)
ZUB_SETTER(swipe_navigation(bool on), m_fields->swipe_navigation = on)
ZUB_SETTER(page_state(zub_reactive::AnyBinding<PageState> binding), m_fields->page_state = binding)
ZUB_SETTER(scroll_state(zub_reactive::AnyBinding<ScrollState> binding), m_fields->scroll_state = binding)
ZUB_SETTER(load_trigger(zub_reactive::Trigger trigger), m_fields->load = trigger)
ZUB_SETTER(back_trigger(zub_reactive::Trigger trigger), m_fields->back = trigger)
ZUB_SETTER(forward_trigger(zub_reactive::Trigger trigger), m_fields->forward = trigger)
ZUB_SETTER(stop_trigger(zub_reactive::Trigger trigger), m_fields->stop = trigger)
ZUB_SETTER(reload_trigger(zub_reactive::Trigger trigger), m_fields->reload = trigger)
ZUB_SETTER(reload_from_origin_trigger(zub_reactive::Trigger trigger), m_fields->reload_from_origin = trigger)
ZUB_SETTER(js(JsHandle handle), m_fields->js = handle)
ZUB_SETTER(on_new_tab(TabLinkLabels labels, NewTabHandler handler),
           m_fields->on_new_tab = std::pair(std::move(labels), std::move(handler)))
ZUB_SETTER(on_link(LinkHandler handler), m_fields->on_link = std::move(handler))
ZUB_SETTER(on_external_link(LinkHandler handler), m_fields->on_external_link = std::move(handler))
ZUB_SETTER(on_address(AddressHandler handler), m_fields->on_address = std::move(handler))
ZUB_SETTER(on_blocked(content::BlockedHandler handler), m_fields->on_blocked = std::move(handler))
ZUB_SETTER(on_rules_error(RulesErrorHandler handler), m_fields->on_rules_error = std::move(handler))
ZUB_SETTER(on_media(MediaHandler handler), m_fields->on_media = std::move(handler))
ZUB_SETTER(on_dialog(zub_base::SharedFunction<void(browsing::DialogRequest, browsing::DialogResponder)> handler),
           m_fields->handlers.dialog = std::move(handler))
ZUB_SETTER(on_auth(zub_base::SharedFunction<void(browsing::AuthRequest, browsing::AuthResponder)> handler),
           m_fields->handlers.auth = std::move(handler))
ZUB_SETTER(on_download(zub_base::SharedFunction<void(browsing::DownloadRequest, browsing::DownloadResponder)> handler),
           m_fields->handlers.download = std::move(handler))
ZUB_SETTER(on_load_error(zub_base::SharedFunction<void(const browsing::LoadError&)> handler),
           m_fields->handlers.load_error = std::move(handler))
ZUB_SETTER(on_renderer_gone(zub_base::SharedFunction<void(const browsing::RendererGone&)> handler),
           m_fields->handlers.renderer_gone = std::move(handler))

#undef ZUB_SETTER

zub_base::Result<WebView, RendererUnavailable> WebView::renderer(WebRenderer renderer) &&
{
    if (!available(renderer))
        return zub_base::Err { RendererUnavailable { renderer } };
    m_fields->renderer = renderer;
    return std::move(*this);
}

WebView WebView::on_script_message(std::string name, MessageHandler handler) &&
{
    auto& list = m_fields->message_handlers;
    std::erase_if(list, [&](const auto& entry) { return entry.first == name; });
    list.emplace_back(std::move(name), std::move(handler));
    return std::move(*this);
}

// ---- Build

RNode WebView::build(zub_core::build::BuildCx& cx) &&
{
    std::shared_ptr<Fields> fields = std::move(m_fields);
    Fields& f = *fields;
    zub_reactive::Scope scope = zub_reactive::Scope::current();

    // Initial values, untracked.
    double zoom = f.zoom ? WebSettings::clamp_zoom(f.zoom->get_untracked()) : 1.0;
    bool desktop = f.desktop_mode ? f.desktop_mode->get_untracked() : false;
    bool javascript = f.javascript ? f.javascript->get_untracked() : true;

    // Blocked loads and the request hooks.
    std::shared_ptr<content::BlockedSink> sink;
    if (f.on_blocked)
        sink = std::make_shared<content::BlockedSink>();
    std::shared_ptr<content::RequestHooks> hooks;
    if (f.request_filter)
        hooks = content::RequestHooks::create(f.request_filter, sink, f.inline_site ? true : f.confine_navigation);

    // Rule lists and handler names.
    std::vector<content::ContentRuleList> lists = f.content_rules ? f.content_rules->get_untracked()
                                                                  : std::vector<content::ContentRuleList> {};
    std::vector<std::string> names;
    for (const auto& [name, handler] : f.message_handlers)
        names.push_back(name);

    // The store key, the address, and the session's shared resources.
    std::uint64_t store_key = store_key_of(f.session, f.profile);
    std::string url = f.url.get_untracked();
    std::optional<resources::ResourceProvider> provider = f.resources;
    if (provider && f.session) {
        auto& shared = piece_tables().session_resources;
        auto key = std::pair(f.renderer, store_key);
        auto it = shared.find(key);
        if (it == shared.end())
            it = shared.emplace(key, SessionResources { *provider, url }).first;
        provider = it->second.provider;
        url = it->second.url;
        f.url.set(url);
    }

    // Whether the renderer can keep this profile's data apart.
    bool blocked = blocked_view(f.renderer, f.profile);

    // The props.
    WebProps props;
    props.profile = f.profile;
    props.user_agent = f.user_agent;
    props.zoom = zoom;
    props.desktop_mode = desktop;
    props.javascript = javascript;
    props.store_key = store_key;
    props.sign_in = static_cast<bool>(f.handlers.auth);
    props.downloads = static_cast<bool>(f.handlers.download);
    props.crash_handled = static_cast<bool>(f.handlers.renderer_gone);
    props.swipe_navigation = f.swipe_navigation;
    props.renderer = f.renderer;
    props.intercept_links = static_cast<bool>(f.on_link);
    props.transparent = f.transparent;
    props.scroll_reports = f.scroll_state.has_value();
    if (f.on_new_tab)
        props.link_labels = f.on_new_tab->first;
    props.content.media_handler = static_cast<bool>(f.on_media);
    if (blocked) {
        props.url = "about:blank";
    } else {
        props.url = url;
        props.resources = provider;
        props.content.rule_lists = lists;
        props.content.scripts = f.user_scripts;
        props.content.styles = f.styles;
        props.content.handler_names = names;
        props.content.hooks = hooks;
        if (f.inline_site) {
            props.inline_site = *f.inline_site;
            props.inline_page = f.inline_page;
            props.site_reads_all_assets = f.site_reads_all_assets;
        }
        props.confine_to_resources = provider.has_value() && f.confine_navigation;
    }

    // The node.
    RNode node;
    const renderer::surface::Host* surface = f.renderer != WebRenderer::WebView ? renderer::surface::get(f.renderer) : nullptr;
    if (surface) {
        node = cx.leaf(CANVAS_KIND, std::any(zub_spec::props::CanvasProps {}), zub_core::build::Flex {});
        renderer::surface::attach(*surface, cx, node, props);
    } else {
        node = cx.leaf(WEBVIEW_KIND, std::any(props), zub_core::build::Flex {});
    }

    // What goes with the node's scope.
    scope.on_cleanup([node] { fail_pending_for(node); });
    if (blocked) {
        mark_blocked(node);
        scope.on_cleanup([node] { unmark_blocked(node); });
    }

    auto live = std::make_shared<Live>(f.url);
    live->node = node;
    live->dialogs->over(node.id());
    live->blocked = blocked;
    live->blocked_sink = sink;
    live->message_handlers = f.message_handlers;
    if (f.on_new_tab)
        live->on_new_tab = f.on_new_tab->second;
    live->on_link = f.on_link;
    live->on_external_link = f.on_external_link;
    live->on_address = f.on_address;
    live->on_rules_error = f.on_rules_error;
    live->on_media = f.on_media;
    live->handlers = f.handlers;
    std::shared_ptr<const Live> shared = live;

    // The page's dialogs go with the view.
    scope.on_cleanup([dialogs = live->dialogs] { dialogs->leave(); });

    // Commands: the first run only arms each effect.
    auto command = [&](const std::optional<zub_reactive::Trigger>& trigger, bool navigates, auto make_patch) {
        if (!trigger)
            return;
        zub_reactive::Trigger t = *trigger;
        zub_reactive::watch(
            [t] {
                t.track();
                return true;
            },
            [shared, navigates, make_patch](bool, bool) {
                if (navigates)
                    shared->navigate(make_patch());
                else
                    shared->send(make_patch());
            });
    };
    zub_reactive::AnyBinding<std::string> address = f.url;
    command(f.load, true, [address] { return WebPatch { WebPatch::Navigate { address.get_untracked() } }; });
    command(f.back, true, [] { return WebPatch { WebPatch::GoBack {} }; });
    command(f.forward, true, [] { return WebPatch { WebPatch::GoForward {} }; });
    command(f.stop, false, [] { return WebPatch { WebPatch::Stop {} }; });
    command(f.reload, true, [] { return WebPatch { WebPatch::Reload {} }; });
    command(f.reload_from_origin, true, [] { return WebPatch { WebPatch::ReloadFromOrigin {} }; });

    // Values: a patch only when what would be sent changed.
    if (f.zoom)
        zub_reactive::bind_seeded(
            zoom, [z = *f.zoom] { return WebSettings::clamp_zoom(z.get()); },
            [shared](double value) { shared->send(WebPatch { WebPatch::SetZoom { value } }); });
    if (f.desktop_mode)
        zub_reactive::bind_seeded(
            desktop, [d = *f.desktop_mode] { return d.get(); },
            [shared](bool value) { shared->send(WebPatch { WebPatch::SetDesktopMode { value } }); });
    if (f.javascript)
        zub_reactive::bind_seeded(
            javascript, [j = *f.javascript] { return j.get(); },
            [shared](bool value) { shared->send(WebPatch { WebPatch::SetJavaScript { value } }); });
    if (f.content_rules)
        zub_reactive::bind_seeded(
            lists, [r = *f.content_rules] { return r.get(); },
            [shared](std::vector<content::ContentRuleList> value) {
                shared->send(WebPatch { WebPatch::SetRuleLists { std::move(value) } });
            });

    // Blocked-load delivery.
    if (sink) {
        auto task = content::deliver_blocked(sink, f.on_blocked);
        scope.on_cleanup([task] { task.abort(); });
    }

    // The evaluation handle.
    if (f.js) {
        JsHandle js = *f.js;
        js.renderer_signal().set(f.renderer);
        js.unsupported().set(blocked);
        js.bound_node().set(std::optional<RNode>(node));
        scope.on_cleanup([js, node] {
            auto bound = js.bound_node().try_with([](const std::optional<RNode>& n) { return n; });
            if (bound && *bound == node)
                js.bound_node().set(std::nullopt);
        });
    }

    // Coalescing sinks for page and scroll state.
    if (f.page_state)
        live->page_sink = LatestSink<PageState>::create(*f.page_state);
    if (f.scroll_state)
        live->scroll_sink = LatestSink<ScrollState>::create(*f.scroll_state);

    // Renderer events.
    cx.on(node, [shared](const zub_spec::Event& event) { shared->on_event(event); });

    // The first state report, one turn after build.
    if (f.page_state) {
        auto task = zub_core::present::task(report_state_soon(shared));
        scope.on_cleanup([task] { task.abort(); });
    }
    return node;
}

} // namespace zub_piece_webview

// The navigation companion of each WebKitGTK view: policy decisions (new
// tabs, links the engine cannot handle, confinement to a prefix), the link
// context menu, page-state reports, and evaluation.

#include "internal.hpp"
#include "owned.hpp"

#include <fmt/core.h>

#include <zub_base/g_object.hpp>
#include <zub_base/log.hpp>
#include <zub_piece_webview/eval.hpp>
#include <zub_piece_webview/events.hpp>
#include <zub_piece_webview/web_view.hpp>

namespace zub_piece_webview::webkitgtk_web {

namespace {

struct Tables {
    std::map<WebKitWebView*, std::shared_ptr<WebNav>> delegates;
    std::map<std::uint64_t, WebKitWebView*> sessions; // strong references
};

Tables& tables()
{
    thread_local Tables t;
    return t;
}

// ---- Page state

void on_notify(GObject*, GParamSpec*, gpointer data)
{
    report_state(*static_cast<WebNav*>(data));
}

void on_history_changed(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer data)
{
    report_state(*static_cast<WebNav*>(data));
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    auto* nav = static_cast<WebNav*>(data);
    nav->unanswered.clear(); // the process answers
    // A load that starts (or commits) in the view runs in a process that answers.
    if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) {
        nav->ended = false;
        nav->running = true;
    }
    // A refusal stands for the load it refused; a new load (the user's,
    // after trusting the certificate) is the user's again.
    if (event == WEBKIT_LOAD_STARTED) {
        nav->load_failed = false;
        nav->refused.clear();
        nav->tls_trusted = false;
        nav->insecure_content = false;
    }
    if (event == WEBKIT_LOAD_COMMITTED) {
        nav->dropped.clear();
        nav->withdrawn.reset();
        // A certificate the user let through still has its errors here.
        GTlsCertificate* certificate = nullptr;
        GTlsCertificateFlags errors = G_TLS_CERTIFICATE_NO_FLAGS;
        nav->tls_trusted = webkit_web_view_get_tls_info(view, &certificate, &errors) && certificate && errors == 0;
        nav->insecure_content = false;
    }
    if (event == WEBKIT_LOAD_FINISHED) {
        filter_webkitgtk::finished(view);
        nav->first_page.reset();
    }
    if (event == WEBKIT_LOAD_FINISHED && !nav->load_failed) {
        if (auto url = current_url(view))
            nav->sink(renderer_event(EVENT_URL, CODE_URL, *url));
    }
    report_state(*nav);
}

// Whatever was loaded over plain http (an image, a script) could have been
// read or changed on the way: the page no longer counts as trusted.
void on_insecure_content(WebKitWebView*, WebKitInsecureContentEvent, gpointer data)
{
    auto* nav = static_cast<WebNav*>(data);
    nav->insecure_content = true;
    report_state(*nav);
}

// ---- Policy

// Pop-ups, new-tab requests and modifier clicks: the browser opens the tab
// with the user's authority, so the page gets only what it may open.
void new_tab(WebNav& nav, std::string url, bool background)
{
    nav.open_in_background = false;
    auto opener = current_url(nav.view);
    if (browsing::page_may_open(opener ? std::optional<std::string_view>(*opener) : std::nullopt, url)) {
        nav.sink(new_tab_event(url, background));
    } else if (!browsing::engine_scheme(url) && nav.user_gesture) {
        // Another application gets it, as from a plain click.
        nav.sink(renderer_event(EVENT_LINK, CODE_LINK, url));
    } else {
        ZUB_DEBUG(LOG_TARGET, "zub-piece-webview: a page's new tab for a local or internal address was refused");
    }
}

// Whether the navigation stays in the view; false once it was reported and cancelled.
bool decide_navigation(WebNav& nav, WebKitNavigationAction* action, bool new_window)
{
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    std::string address = uri ? uri : "";
    auto type = webkit_navigation_action_get_navigation_type(action);
    bool link = type == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    guint button = webkit_navigation_action_get_mouse_button(action);
    guint modifiers = webkit_navigation_action_get_modifiers(action);
    // A navigation that targets a frame by its name (not "_top" and the like)
    // stays in that frame: the page's own rules (tabs, other applications,
    // links leaving the document) are for the page.
    const char* frame = new_window ? nullptr : webkit_navigation_action_get_frame_name(action);
    if (frame && *frame && *frame != '_')
        return browsing::engine_scheme(address);
    nav.user_gesture = webkit_navigation_action_is_user_gesture(action);

    // Tab mode: new windows and modifier clicks open tabs.
    if (nav.link_labels) {
        bool modifier_open = link && (button == 2 || (modifiers & GDK_CONTROL_MASK));
        bool shift = modifiers & GDK_SHIFT_MASK;
        if (new_window) {
            new_tab(nav, address, nav.open_in_background || (modifier_open && !shift));
            return false;
        }
        if (modifier_open) {
            new_tab(nav, address, nav.open_in_background || !shift);
            return false;
        }
    } else if (new_window) {
        return false;
    }

    if (!nav.allowed_prefix) {
        if (!browsing::engine_scheme(address)) {
            // Another application gets the address only when the user asked for it.
            if (nav.user_gesture)
                nav.sink(renderer_event(EVENT_LINK, CODE_LINK, address));
            else
                ZUB_DEBUG(LOG_TARGET, "zub-piece-webview: an address for another application without a user gesture was dropped");
            return false;
        }
    } else if (!address.starts_with(*nav.allowed_prefix) && address != "about:blank") {
        nav.sink(renderer_event(EVENT_LINK, CODE_LINK, address));
        return false;
    }
    if (!nav.allowed_prefix && nav.intercept_links) {
        auto current = current_url(nav.view);
        std::optional<std::string_view> cur;
        if (current)
            cur = *current;
        if (external_document_link(cur, address, link, false, false)) {
            nav.sink(renderer_event(EVENT_LINK, CODE_LINK, address));
            return false;
        }
    }
    return true;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    auto* nav = static_cast<WebNav*>(data);
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        ++nav->navigations;
        auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        // Content JavaScript follows the view's switch from this navigation on.
        if (WebKitSettings* settings = webkit_web_view_get_settings(nav->view))
            if (webkit_settings_get_enable_javascript_markup(settings) != static_cast<gboolean>(nav->javascript))
                webkit_settings_set_enable_javascript_markup(settings, nav->javascript);
        // A copy: the request's text is remade, the last one freed, each time it is asked for.
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        std::string address = uri ? uri : "";
        if (decide_navigation(*nav, action, false) && !browsing_webkitgtk::refuse_restricted_port(*nav, address))
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        decide_navigation(*nav, action, true);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        return browsing_webkitgtk::decide_response(*nav, WEBKIT_RESPONSE_POLICY_DECISION(decision));
    }
    return FALSE;
}

// "create": the engine never opens a window of its own.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data)
{
    auto* nav = static_cast<WebNav*>(data);
    if (nav->link_labels) {
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        nav->user_gesture = webkit_navigation_action_is_user_gesture(action);
        if (uri && *uri)
            new_tab(*nav, uri, nav->open_in_background);
    }
    return nullptr;
}

// ---- The link context menu

void on_background_tab(GSimpleAction*, GVariant*, gpointer data)
{
    auto* nav = static_cast<WebNav*>(data);
    if (nav->menu_link.empty())
        return;
    nav->open_in_background = true;
    nav->user_gesture = true; // the user's own choice in the menu
    new_tab(*nav, nav->menu_link, true);
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult* hit, gpointer data)
{
    auto* nav = static_cast<WebNav*>(data);
    if (!nav->link_labels)
        return FALSE;
    const char* link = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
    guint count = webkit_context_menu_get_n_items(menu);
    for (guint i = 0; i < count; ++i) {
        WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
        if (webkit_context_menu_item_get_stock_action(item) != WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW)
            continue;
        nav->menu_link = link ? link : "";
        webkit_context_menu_remove(menu, item);
        webkit_context_menu_insert(menu,
                                   webkit_context_menu_item_new_from_stock_action_with_label(
                                       WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
                                       nav->link_labels->new_tab.c_str()),
                                   static_cast<gint>(i));
        auto action = zub_base::adopt_object(g_simple_action_new("zub-open-background-tab", nullptr));
        g_signal_connect(action.get(), "activate", G_CALLBACK(on_background_tab), nav);
        webkit_context_menu_insert(menu,
                                   webkit_context_menu_item_new_from_gaction(
                                       G_ACTION(action.get()), nav->link_labels->background_tab.c_str(), nullptr),
                                   static_cast<gint>(i + 1));
        break;
    }
    return FALSE;
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer)
{
    return content_webkitgtk::page_message(view, message) || filter_webkitgtk::message(view, message);
}

template <class F>
void attach_signal(WebNav& nav, const char* signal, F handler)
{
    nav.connections.push_back(g_signal_connect(nav.view, signal, G_CALLBACK(handler), &nav));
}

} // namespace

WebNav::~WebNav()
{
    if (!view)
        return; // the view went first
    g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
    for (gulong id : connections)
        g_signal_handler_disconnect(view, id);
    if (WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view))
        g_signal_handlers_disconnect_by_data(list, this);
}

void WebNav::apply(const WebProps& props, zub_spec::NodeId node_, EmitFn emit_)
{
    sink = Sink { emit_, node_ };
    intercept_links = props.intercept_links;
    sign_in = props.sign_in;
    downloads = props.downloads;
    crash_handled = props.crash_handled;
    swipe_navigation = props.swipe_navigation;
    link_labels = props.link_labels;
    desktop_mode = props.desktop_mode;
    user_agent = props.user_agent;
    javascript = props.javascript;
    resources = props.resources ? props.resources->id() : 0;
    profile = props.profile;
    last_state.clear();
}

std::shared_ptr<WebNav> delegate_of(WebKitWebView* view)
{
    auto& d = tables().delegates;
    auto it = d.find(view);
    return it == d.end() ? nullptr : it->second;
}

void insert_delegate(WebKitWebView* view, std::shared_ptr<WebNav> nav)
{
    tables().delegates[view] = std::move(nav);
}

void remove_delegate(WebKitWebView* view)
{
    std::shared_ptr<WebNav> gone;
    auto& d = tables().delegates;
    if (auto it = d.find(view); it != d.end()) {
        gone = std::move(it->second);
        d.erase(it);
    }
}

WebKitWebView* session_view(std::uint64_t key)
{
    auto& s = tables().sessions;
    auto it = s.find(key);
    return it == s.end() ? nullptr : it->second;
}

void insert_session(std::uint64_t key, WebKitWebView* view)
{
    auto& s = tables().sessions;
    g_object_ref(view);
    if (auto it = s.find(key); it != s.end()) {
        g_object_unref(it->second);
        it->second = view;
    } else {
        s.emplace(key, view);
    }
}

bool is_session_view(WebKitWebView* view)
{
    for (const auto& [key, v] : tables().sessions)
        if (v == view)
            return true;
    return false;
}

void connect(const std::shared_ptr<WebNav>& nav)
{
    WebNav& n = *nav;
    g_object_add_weak_pointer(G_OBJECT(n.view), reinterpret_cast<gpointer*>(&n.view));
    for (const char* property : { "notify::uri", "notify::title", "notify::is-loading", "notify::estimated-load-progress" })
        attach_signal(n, property, on_notify);
    accessibility_webkitgtk::track(n.view);
    attach_signal(n, "load-changed", on_load_changed);
    attach_signal(n, "insecure-content-detected", on_insecure_content);
    attach_signal(n, "decide-policy", on_decide_policy);
    attach_signal(n, "create", on_create);
    attach_signal(n, "context-menu", on_context_menu);
    attach_signal(n, "user-message-received", on_user_message);
    if (WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(n.view))
        g_signal_connect(list, "changed", G_CALLBACK(on_history_changed), &n);
    browsing_webkitgtk::connect(nav);
    print_webkitgtk::connect(n);
}

void move(const std::shared_ptr<WebNav>& nav, WebKitWebView* next)
{
    WebKitWebView* view = nav->view;
    g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&nav->view));
    for (gulong id : nav->connections)
        g_signal_handler_disconnect(view, id);
    nav->connections.clear();
    if (WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view))
        g_signal_handlers_disconnect_by_data(list, nav.get());
    auto& t = tables();
    t.delegates.erase(view);
    t.delegates[next] = nav;
    for (auto& [key, v] : t.sessions)
        if (v == view) {
            g_object_ref(next);
            g_object_unref(v);
            v = next;
        }
    nav->view = next;
    nav->ended = false;
    nav->running = false;
    connect(nav);
}

void report_state(WebNav& nav)
{
    auto s = storage_webkitgtk::page_state(nav.view);
    PageState state {
        s.url, s.title, s.progress, s.loading, s.can_go_back, s.can_go_forward, nav.tls_trusted && !nav.insecure_content
    };
    std::string record = encode_page_state(state);
    if (record == nav.last_state)
        return;
    nav.last_state = record;
    nav.sink(page_state_event(state));
}

void refresh_state(WebNav& nav)
{
    nav.last_state.clear();
    report_state(nav);
}

std::optional<std::string> current_url(WebKitWebView* view)
{
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri)
        return std::nullopt;
    return std::string(uri);
}

namespace {

struct AnswerCheck {
    std::weak_ptr<WebNav> nav;
    std::uint64_t asked;
};

// A page that keeps its process busy (a script that never returns, a
// document too large to parse) would hold the tab's next address for as long
// as it runs. A page that waits for the user's answer to its own question is
// not busy: the answer starts the time over.
gboolean check_answered(gpointer data)
{
    auto* check = static_cast<AnswerCheck*>(data);
    auto nav = check->nav.lock();
    if (nav && nav->view && nav->asked == check->asked && !nav->unanswered.empty() && !nav->replacing
        && !browsing_webkitgtk::asking(nav->view)) {
        ZUB_WARN(
            LOG_TARGET,
            "the web process did not answer a navigation within {} ms: it is ended and the page loads in a fresh one",
            ANSWER_WITHIN.count());
        nav->replacing = true;
        webkit_web_view_terminate_web_process(nav->view);
    }
    return G_SOURCE_REMOVE;
}

void check_answer_later(const std::shared_ptr<WebNav>& nav)
{
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ANSWER_WITHIN.count()), check_answered,
                       new AnswerCheck { nav, ++nav->asked }, [](gpointer d) { delete static_cast<AnswerCheck*>(d); });
}

// The unescaped text, or the text as it is when it escapes no valid UTF-8.
std::string unescaped(const char* text)
{
    zub_base::OwnedString plain(g_uri_unescape_string(text ? text : "", nullptr));
    return plain ? plain.get() : (text ? text : "");
}

// The address without its user name and password, which are kept for the
// view instead: the engine keeps the addresses it loads in its cache records.
std::string without_password(std::string text, std::optional<WebNav::TypedSignIn>& typed)
{
    typed.reset();
    constexpr auto FLAGS = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_HAS_PASSWORD);
    zub_base::OwnedUri uri(g_uri_parse(text.c_str(), FLAGS, nullptr));
    if (!uri || !g_uri_get_password(uri.get()))
        return text;
    const char* host = g_uri_get_host(uri.get());
    const char* user = g_uri_get_user(uri.get());
    typed = WebNav::TypedSignIn { host ? host : "", unescaped(user), unescaped(g_uri_get_password(uri.get())) };
    // The user name goes too: given one, the engine's first request tries it
    // with no password, and the challenge that answers is a retry.
    zub_base::OwnedString bare(g_uri_join(FLAGS, g_uri_get_scheme(uri.get()), nullptr, host, g_uri_get_port(uri.get()),
                                          g_uri_get_path(uri.get()), g_uri_get_query(uri.get()),
                                          g_uri_get_fragment(uri.get())));
    return bare.get();
}

} // namespace

void count_navigation(WebKitWebView* view)
{
    if (auto nav = delegate_of(view))
        ++nav->navigations;
}

void load_url(WebKitWebView* view, std::string_view address)
{
    std::string text(address);
    if (!zub_base::OwnedUri(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr)))
        return;
    view = spare_webkitgtk::live(view);
    count_navigation(view);
    if (auto nav = delegate_of(view))
        text = without_password(std::move(text), nav->typed_sign_in);
    webkit_web_view_load_uri(view, text.c_str());
    if (auto nav = delegate_of(view); nav && nav->running) {
        nav->unanswered = text;
        check_answer_later(nav);
    }
}

void question_answered(WebKitWebView* view, bool navigation_refused)
{
    auto nav = delegate_of(view);
    if (!nav || nav->unanswered.empty() || nav->replacing || !nav->running)
        return;
    if (navigation_refused)
        nav->unanswered.clear();
    else
        check_answer_later(nav);
}

bool load_in_fresh_process(WebNav& nav)
{
    if (!std::exchange(nav.replacing, false) || nav.unanswered.empty() || !nav.view)
        return false;
    // Loaded directly: a fresh process gets as long as it needs to start.
    webkit_web_view_load_uri(spare_webkitgtk::live(nav.view), std::exchange(nav.unanswered, {}).c_str());
    return true;
}

void reload(WebKitWebView* view, bool from_origin)
{
    WebKitWebView* now = spare_webkitgtk::live(view);
    count_navigation(now);
    // A view that took the place has the history but has loaded none of it.
    WebKitBackForwardListItem* current
        = now == view ? nullptr : webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(now));
    if (current)
        webkit_web_view_go_to_back_forward_list_item(now, current);
    else if (from_origin)
        webkit_web_view_reload_bypass_cache(now);
    else
        webkit_web_view_reload(now);
}

namespace {

struct EvalCall {
    std::uint64_t id;
    Sink sink;
};

void eval_done(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<EvalCall> call(static_cast<EvalCall*>(data));
    zub_base::OwnedError error;
    auto held = zub_base::adopt_object(
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, zub_base::out(error)));
    JSCValue* value = held.get();
    std::string reply;
    if (value && jsc_value_is_string(value)) {
        zub_base::OwnedString text(jsc_value_to_string(value));
        reply = text ? text.get() : "";
    } else if (value) {
        reply = renderer::engine_error("WebKitError", "non-string reply");
    } else if (error) {
        reply = renderer::engine_error("WebKitError", error->message ? error->message : "");
    } else {
        reply = renderer::engine_error("WebKitError", "no result");
    }
    call->sink(renderer_event(EVENT_EVAL, static_cast<double>(call->id), std::move(reply)));
}

} // namespace

void eval(WebKitWebView* view, std::uint64_t id, std::string script, Sink sink)
{
    auto reply = std::make_shared<zub_base::UniqueFunction<void(std::string)>>(
        [id, sink](std::string answer) { sink(renderer_event(EVENT_EVAL, static_cast<double>(id), std::move(answer))); });
    if (storage_webkitgtk::request(view, script, reply))
        return;
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                        eval_done, new EvalCall { id, sink });
}

} // namespace zub_piece_webview::webkitgtk_web

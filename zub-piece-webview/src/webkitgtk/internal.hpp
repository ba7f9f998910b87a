#pragma once

// What the WebKitGTK modules share: the event sink of a view, its
// navigation companion (one per native view, found through DELEGATES), and
// the entry points each module offers the others. Main thread only.

#include <webkit/webkit.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/unique_function.hpp>
#include <zub_piece_webview/browsing.hpp>
#include <zub_piece_webview/renderer.hpp>
#include <zub_spec/event.hpp>
#include <zub_toolkit_gtk/gtk.hpp>

namespace zub_piece_webview::webkitgtk_web {

inline constexpr std::string_view LOG_TARGET = "zub_piece_webview::webkitgtk_web";

using EmitFn = void (*)(zub_spec::NodeId, zub_spec::Event);

// Where one view's renderer events go: the backend's emit and the node.
struct Sink {
    EmitFn emit = nullptr;
    zub_spec::NodeId node = zub_spec::NodeId::none();
    void operator()(zub_spec::Event event) const
    {
        if (emit)
            emit(node, std::move(event));
    }
};

// The navigation companion of one native view: its policy state and the
// signal connections through which it hears the engine.
struct WebNav {
    WebKitWebView* view = nullptr; // not owned
    Sink sink;
    std::optional<std::string> allowed_prefix;
    std::optional<TabLinkLabels> link_labels;
    std::string last_state;
    std::uint64_t resources = 0; // the provider's number, 0 without one
    bool sign_in = false;
    bool downloads = false;
    bool crash_handled = false;
    bool swipe_navigation = false;
    bool intercept_links = false;
    bool open_in_background = false;
    bool desktop_mode = false;
    browsing::UserAgent user_agent = browsing::UserAgent::default_agent(); // as configured, outside the desktop mode
    bool javascript = true;
    bool load_failed = false; // the current load ended in a failure: no address is committed
    std::string refused; // the address whose certificate the current load was refused
    std::string dropped; // the address loaded again after the network process dropped it, until one commits
    unsigned drops = 0; // how often `dropped` was made again
    bool user_gesture = false; // the navigation being decided started from the user
    // Navigations asked of or decided in the view and loads stopped: a load
    // cancelled with no count since was not cancelled for another.
    std::uint64_t navigations = 0;
    // A sign-in the engine withdrew from the view's load, until the request
    // that replaces it comes or a page commits.
    struct WithdrawnSignIn {
        std::string key; // host and realm
        std::uint64_t navigations = 0; // the view's count when it was asked
        bool remade = false; // the load was made again
        std::optional<browsing::Answer> answer; // the user's, given meanwhile
    };
    std::optional<WithdrawnSignIn> withdrawn;
    // The user name and password of the address last asked of the view, kept
    // from the engine (which writes the addresses it loads to disk) to
    // answer its host's first challenge.
    struct TypedSignIn {
        std::string host;
        std::string user;
        std::string password;
    };
    std::optional<TypedSignIn> typed_sign_in;
    bool tls_trusted = false; // the committed page came with a certificate the system trusts
    bool insecure_content = false; // and has loaded something over plain http since
    std::string menu_link; // the link of the context menu last opened
    // A navigation asked of the view that its web process has not answered
    // yet (no load event since), and how many were asked, so that a late
    // check knows its own. A process that does not answer in time is ended
    // and the address loaded in a fresh one.
    std::string unanswered;
    std::uint64_t asked = 0;
    bool replacing = false;
    // The web process has ended and no load has started since.
    bool ended = false;
    // The view's web process has answered a load since it started: one that
    // is still starting gets as long as it needs.
    bool running = false;
    WebProfile profile;
    std::vector<gulong> connections;
    // Held from the view's first page until it has loaded (or failed, or its
    // process ended): the start's deferred work waits for the page.
    std::optional<zub_toolkit_gtk::StartHold> first_page;

    ~WebNav();
    void apply(const WebProps& props, zub_spec::NodeId node, EmitFn emit);
};

// ---- DELEGATES and SESSIONS (per thread)

std::shared_ptr<WebNav> delegate_of(WebKitWebView* view);
void insert_delegate(WebKitWebView* view, std::shared_ptr<WebNav> nav);
void remove_delegate(WebKitWebView* view);

WebKitWebView* session_view(std::uint64_t key);
void insert_session(std::uint64_t key, WebKitWebView* view);
bool is_session_view(WebKitWebView* view);

// ---- The companion's operations

// Connects the companion to the view's signals and starts page-state observation.
void connect(const std::shared_ptr<WebNav>& nav);
// The companion leaves its view for `next`, which takes the first's place in
// the tables too.
void move(const std::shared_ptr<WebNav>& nav, WebKitWebView* next);
// Builds the page-state record and sends it when it differs from the last one.
void report_state(WebNav& nav);
// Empties the last record and reports again.
void refresh_state(WebNav& nav);

std::optional<std::string> current_url(WebKitWebView* view);
// Loads the address; text that is not an address does nothing. A running web
// process that does not answer within ANSWER_WITHIN is ended, and the address
// loaded in a fresh one.
inline constexpr std::chrono::milliseconds ANSWER_WITHIN { 2000 };
void load_url(WebKitWebView* view, std::string_view address);
// Counts a navigation or stop the view is about to be asked for: the load it
// replaces ends as cancelled before the engine decides the new one.
void count_navigation(WebKitWebView* view);
// The user answered a question the view's page asked (a dialog, the page's
// own "leave this page?"): a navigation the page held meanwhile gets
// ANSWER_WITHIN from now on; one the user refused by staying is not made.
void question_answered(WebKitWebView* view, bool navigation_refused);
// The view's process was ended because it did not answer: true when the
// address it was asked for is loaded in a fresh process now.
bool load_in_fresh_process(WebNav& nav);
// Loads the view's page again (bypassing the cache when asked), in the view
// that took its place where its web process has ended.
void reload(WebKitWebView* view, bool from_origin = false);
// A website-data request or JavaScript; the reply leaves as "webview:eval" with the id.
void eval(WebKitWebView* view, std::uint64_t id, std::string script, Sink sink);

} // namespace zub_piece_webview::webkitgtk_web

namespace zub_piece_webview::accessibility_webkitgtk {
// Names the view by its page's title and, whenever a page of it commits,
// finishes or shows, hangs the pages' accessible roots under the views that
// show them, so that a screen reader finds the page in the browser's window.
void track(WebKitWebView* view);
} // namespace zub_piece_webview::accessibility_webkitgtk

namespace zub_piece_webview::storage_webkitgtk {

inline constexpr std::string_view LOG_TARGET = "zub_piece_webview::storage_webkitgtk";

// The network session of a profile: the default one, an ephemeral one per
// private profile key, or a named one with its own folders. Kept for the thread.
WebKitNetworkSession* session_for(const WebProfile& profile);
// The web context every view shares; the request-filter extension is set up on it.
WebKitWebContext* web_context();
// Whether web processes paint pages on the CPU: where GL is drawn in software
// (as the windows then draw with cairo), the engine's GL compositor would run
// that rasteriser once more in every web process and keep its threads, caches
// and tiles, some 45 MiB a painted page, for frames the CPU paints faster.
// Pages then draw 3D transforms flat and no backdrop filters; WebGL still
// runs. WEBKIT_FORCE_COMPOSITING_MODE keeps GL.
bool pages_paint_on_cpu();
// A new view of the profile's session on the shared context, with its own
// content manager and settings (neither is adopted: the caller keeps its
// references); pages paint on the CPU where pages_paint_on_cpu says.
WebKitWebView* new_view(const WebProfile& profile, WebKitUserContentManager* manager, WebKitSettings* settings);

struct ViewState {
    std::string url;
    std::string title;
    double progress = 0;
    bool loading = false;
    bool can_go_back = false;
    bool can_go_forward = false;
};
ViewState page_state(WebKitWebView* view);

void set_page_zoom(WebKitWebView* view, double zoom);
void set_javascript(WebKitWebView* view, bool on);

using Reply = std::shared_ptr<zub_base::UniqueFunction<void(std::string)>>;
// False for text that is not a website-data request; otherwise true, and
// `reply` gets the answer now or later.
bool request(WebKitWebView* view, std::string_view text, Reply reply);

} // namespace zub_piece_webview::storage_webkitgtk

namespace zub_piece_webview::content_webkitgtk {

inline constexpr std::string_view LOG_TARGET = "zub_piece_webview::content_webkitgtk";

using Action = zub_base::UniqueFunction<void()>;

// Installs the page scripts and message handlers and attaches the rule
// lists; `first` runs once the lists are in place.
void attach(WebKitWebView* view, WebKitUserContentManager* manager, const content::PageContent& content,
            webkitgtk_web::Sink sink, Action first);
void navigate(WebKitWebView* view, Action action);
bool holding(WebKitWebView* view);
// True for the content patches (rule lists, message and media answers).
bool update(WebKitWebView* view, const WebPatch& patch);
void release(WebKitWebView* view);
// The scripts, handlers and rule lists of `from` go to `to`, made with `manager`.
void move(WebKitWebView* from, WebKitWebView* to, WebKitUserContentManager* manager);
void retarget(WebKitWebView* view, webkitgtk_web::Sink sink);
// A page's script message, which the web process sent with its frame's
// origin; false for the view's other messages.
bool page_message(WebKitWebView* view, WebKitUserMessage* message);
// Blocked loads the request-filter extension reported for the view.
void blocked(WebKitWebView* view, std::vector<content::BlockedLoad> loads);
// The request decider became ready, or went: navigations held for it go.
void decider_changed();

// The rule store's folder; the platform's cache folder when unset.
void set_store_directory(std::optional<std::string> directory);
const std::optional<std::string>& store_directory_in_force();

} // namespace zub_piece_webview::content_webkitgtk

namespace zub_piece_webview::resources_webkitgtk {

// Registers the resource scheme on the context once.
void install(WebKitWebContext* context);

} // namespace zub_piece_webview::resources_webkitgtk

namespace zub_piece_webview::browsing_webkitgtk {

inline constexpr std::string_view LOG_TARGET = "zub_piece_webview::browsing_webkitgtk";

// Connects the dialog, sign-in, failure, certificate, termination and download signals.
void connect(const std::shared_ptr<webkitgtk_web::WebNav>& nav);
// Answers a prompt-answer patch.
void answer_prompt(std::uint64_t id, std::string_view answer);
// Declines every prompt the view still owns.
void dismiss_prompts(WebKitWebView* view);
// Whether the view's page waits for the user to answer one of its dialogs.
bool asking(WebKitWebView* view);
// The response policy of a navigation response; true when handled.
bool decide_response(webkitgtk_web::WebNav& nav, WebKitResponsePolicyDecision* decision);
// A navigation to a port the engine refuses, reported as that failed load; true when it was one.
bool refuse_restricted_port(webkitgtk_web::WebNav& nav, std::string_view address);
// The identity the view sends: the configured one, or in the desktop content
// mode the same with the desktop's platform and without a mobile token.
void configure_user_agent(WebKitSettings* settings, const browsing::UserAgent& agent, bool desktop);
std::string desktop_identity(std::string agent);

} // namespace zub_piece_webview::browsing_webkitgtk

namespace zub_piece_webview::print_webkitgtk {

// Shows the page's print dialogs as the view's own.
void connect(webkitgtk_web::WebNav& nav);
// The view's page is gone: its print dialog closes and its count starts over.
void page_left(WebKitWebView* view);

} // namespace zub_piece_webview::print_webkitgtk

namespace zub_piece_webview::filter_webkitgtk {

// Hands the context what the request-filter extension needs, once.
void prepare(WebKitWebContext* context);
// The context prepared, or none yet.
WebKitWebContext*& prepared_context();
// Whether web processes are given a decision module for sub-resource requests.
bool deciding();
// Whether that module can decide for pages now: a navigation need not wait.
bool ready();
// A message from the view's extension; true when it was one of ours.
bool message(WebKitWebView* view, WebKitUserMessage* message);
// A load of the view ended: a filter that never spoke up did not load.
void finished(WebKitWebView* view);
// The automation server's port (ZUBSCRIPT_PORT), 0 when there is none.
std::uint16_t automation_port();

} // namespace zub_piece_webview::filter_webkitgtk

namespace zub_piece_webview::spare_webkitgtk {

// A view kept ready for a profile, with the content manager it was made with;
// the caller owns one reference to each.
struct Taken {
    WebKitWebView* view;
    WebKitUserContentManager* manager;
    bool started; // whether its web process was started yet
};
// The view kept ready for this profile, which is kept no longer; none when there is none.
std::optional<Taken> take(const WebProfile& profile);
// Starts a view's web process without a navigation.
void start(WebKitWebView* view);
// The view kept ready for this profile, still kept; none when there is none.
WebKitWebView* ready(const WebProfile& profile);
// Lets every view kept ready go (their web processes started with what no longer holds).
void drop_all();
// Views are kept ready only where this renderer makes the pages.
void allow();

// The widget of a web view's node: a holder of the view, so that another view
// can take the first's place when its web process has ended.
GtkWidget* holder_of(WebKitWebView* view);
// The view a node's widget holds; none for another widget.
WebKitWebView* held_view(GtkWidget* widget);
// The view to navigate in place of `view`: the view kept ready for its
// profile, which takes its place (settings, zoom, history, content and
// companion), once its web process has ended; else `view` itself, whose next
// load starts a fresh process.
WebKitWebView* live(WebKitWebView* view);

} // namespace zub_piece_webview::spare_webkitgtk

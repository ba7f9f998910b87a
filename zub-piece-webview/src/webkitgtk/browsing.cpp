// The WebKitGTK half of the browsing prompts: script dialogs, sign-in
// challenges, certificate errors, load failures, the end of the web
// process, response policies and downloads. Each prompt keeps the engine's
// request until the piece's answer comes back; every one is answered once.

#include "internal.hpp"
#include "owned.hpp"

#include <libsoup/soup.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>
#include <variant>

#include <zub_base/g_object.hpp>
#include <zub_base/log.hpp>
#include <zub_piece_webview/browsing.hpp>
#include <zub_piece_webview/downloads.hpp>
#include <zub_piece_webview/webkitgtk.hpp>

namespace zub_piece_webview::browsing_webkitgtk {

namespace {

using webkitgtk_web::Sink;
using webkitgtk_web::WebNav;

struct DialogPending {
    WebKitScriptDialog* dialog;
    std::string default_text;
};
struct ChallengePending {
    WebKitAuthenticationRequest* request;
    std::string key; // host and realm
    std::uint64_t navigations = 0; // the view's count when it was asked
    gulong on_cancelled = 0;
    bool withdrawn = false; // the engine cancelled the request
};
struct DestinationPending {
    WebKitDownload* download;
};
struct ResourceSavePending {
    std::uint64_t provider;
    std::string url;
};
using Pending = std::variant<DialogPending, ChallengePending, DestinationPending, ResourceSavePending>;

struct Prompt {
    WebKitWebView* owner; // null for download destinations
    Pending pending;
};

struct Download {
    WebKitDownload* download; // owned
    Sink sink;
    std::uint64_t id = 0;
    std::optional<std::string> path;
    // The file the download made at `path`, once the engine has made it.
    std::optional<std::pair<dev_t, ino_t>> made;
};

struct State {
    std::uint64_t next_prompt = 1;
    std::map<std::uint64_t, Prompt> prompts;
    std::vector<Download> downloads;
    guint timer = 0;
    // Certificates shown to the user per session and host, and the one allowed.
    std::map<std::pair<WebKitNetworkSession*, std::string>, zub_base::GObjectRef<GTlsCertificate>> offered;
    std::map<std::pair<WebKitNetworkSession*, std::string>, zub_base::GObjectRef<GTlsCertificate>> allowed;
    std::map<std::pair<WebKitWebView*, std::string>, std::uint32_t> auth_failures;
    bool canceller_installed = false;
};

State& state()
{
    thread_local State s;
    return s;
}

std::uint64_t ask(WebKitWebView* owner, Pending pending, const Sink& sink, browsing::PromptReport report)
{
    auto& s = state();
    std::uint64_t id = s.next_prompt++;
    s.prompts.insert_or_assign(id, Prompt { owner, std::move(pending) });
    std::visit([id](auto& r) { r.id = id; }, report.value);
    sink(browsing::prompt_event(report));
    return id;
}

std::string host_of(const char* uri)
{
    zub_base::OwnedUri parsed(uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr);
    if (!parsed)
        return {};
    const char* host = g_uri_get_host(parsed.get());
    return host ? host : "";
}

// ---- Downloads

Download* record_of(WebKitDownload* download)
{
    for (auto& d : state().downloads)
        if (d.download == download)
            return &d;
    return nullptr;
}

Download* record_by_id(std::uint64_t id)
{
    for (auto& d : state().downloads)
        if (d.id == id)
            return &d;
    return nullptr;
}

void finish_pending(Pending& pending, const browsing::Answer& answer);

// The one final event of a download; the record goes.
void end_download(WebKitDownload* download, browsing::DownloadEvent event)
{
    auto& s = state();
    auto it = std::find_if(s.downloads.begin(), s.downloads.end(), [&](const Download& d) { return d.download == download; });
    if (it == s.downloads.end())
        return;
    Download record = std::move(*it);
    s.downloads.erase(it);
    // Only the download's own file goes: what else has the name (a link
    // planted there, a file put in its place) is not ours to delete.
    struct stat now { };
    if (std::holds_alternative<browsing::DownloadEvent::Failed>(event.value) && record.path && record.made
        && ::lstat(record.path->c_str(), &now) == 0 && S_ISREG(now.st_mode)
        && std::pair(now.st_dev, now.st_ino) == *record.made)
        browsing::remove_download(*record.path);
    if (record.id) {
        if (auto p = s.prompts.find(record.id); p != s.prompts.end()) {
            Pending pending = std::move(p->second.pending);
            s.prompts.erase(p);
            finish_pending(pending, browsing::Answer::declined());
        }
        browsing::download_event(record.id, event);
    }
    g_signal_handlers_disconnect_by_data(record.download, nullptr);
    g_object_unref(record.download);
}

std::optional<std::uint64_t> total_of(WebKitDownload* download)
{
    WebKitURIResponse* response = webkit_download_get_response(download);
    guint64 length = response ? webkit_uri_response_get_content_length(response) : 0;
    if (length > 0)
        return length;
    return std::nullopt;
}

gboolean progress_tick(gpointer)
{
    auto& s = state();
    std::vector<std::pair<std::uint64_t, WebKitDownload*>> live;
    for (const auto& d : s.downloads)
        if (d.path)
            live.emplace_back(d.id, d.download);
    if (live.empty()) {
        s.timer = 0;
        return G_SOURCE_REMOVE;
    }
    for (auto [id, download] : live)
        browsing::download_event(id, { browsing::DownloadEvent::Progress {
                                           webkit_download_get_received_data_length(download), total_of(download) } });
    return G_SOURCE_CONTINUE;
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer)
{
    Download* record = record_of(download);
    if (!record) {
        webkit_download_cancel(download);
        return TRUE;
    }
    WebKitURIResponse* response = webkit_download_get_response(download);
    browsing::DownloadReport report;
    const char* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
    report.url = uri ? uri : "";
    report.name = suggested ? suggested : "";
    const char* mime = response ? webkit_uri_response_get_mime_type(response) : nullptr;
    report.mime = mime ? mime : "";
    auto total = total_of(download);
    report.size = total ? static_cast<std::int64_t>(*total) : -1;
    Sink sink = record->sink;
    std::uint64_t id = state().next_prompt; // the id `ask` takes
    record->id = id;
    ask(nullptr, DestinationPending { download }, sink, { report });
    return TRUE;
}

void on_created_destination(WebKitDownload* download, const char*, gpointer)
{
    Download* record = record_of(download);
    struct stat made { };
    if (record && record->path && ::lstat(record->path->c_str(), &made) == 0 && S_ISREG(made.st_mode))
        record->made = std::pair(made.st_dev, made.st_ino);
}

void on_download_failed(WebKitDownload* download, GError* error, gpointer)
{
    std::string message = "canceled";
    if (error && !g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
        message = error->message ? error->message : "download failed";
    end_download(download, { browsing::DownloadEvent::Failed { message } });
}

void on_download_finished(WebKitDownload* download, gpointer)
{
    Download* record = record_of(download);
    if (!record)
        return; // failed already
    std::uint64_t received = webkit_download_get_received_data_length(download);
    if (record->id)
        browsing::download_event(record->id, { browsing::DownloadEvent::Progress {
                                                  received, received > 0 ? std::optional<std::uint64_t>(received) : std::nullopt } });
    end_download(download, { browsing::DownloadEvent::Finished { record->path.value_or("") } });
}

void cancel(std::uint64_t id)
{
    if (Download* record = record_by_id(id))
        webkit_download_cancel(record->download);
}

void adopt_download(WebKitDownload* download, Sink sink)
{
    auto& s = state();
    if (!s.canceller_installed) {
        s.canceller_installed = true;
        browsing::install_download_canceller(cancel);
    }
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "created-destination", G_CALLBACK(on_created_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
    s.downloads.push_back(Download { WEBKIT_DOWNLOAD(g_object_ref(download)), sink, 0, std::nullopt, std::nullopt });
}

void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer)
{
    WebKitWebView* view = webkit_download_get_web_view(download);
    auto nav = view ? webkitgtk_web::delegate_of(view) : nullptr;
    if (!nav || !nav->downloads)
        return; // the engine's own handling
    adopt_download(download, nav->sink);
}

void watch_session(WebKitNetworkSession* session)
{
    thread_local std::vector<WebKitNetworkSession*> watched;
    if (std::find(watched.begin(), watched.end(), session) != watched.end())
        return;
    watched.push_back(session);
    g_signal_connect(session, "download-started", G_CALLBACK(on_download_started), nullptr);
}

// ---- Answers

void finish_pending(Pending& pending, const browsing::Answer& answer)
{
    std::visit(
        [&](auto& p) {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, DialogPending>) {
                switch (webkit_script_dialog_get_dialog_type(p.dialog)) {
                case WEBKIT_SCRIPT_DIALOG_CONFIRM:
                case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                    webkit_script_dialog_confirm_set_confirmed(p.dialog, answer.ok);
                    break;
                case WEBKIT_SCRIPT_DIALOG_PROMPT:
                    if (answer.ok)
                        webkit_script_dialog_prompt_set_text(p.dialog, answer.text.value_or(p.default_text).c_str());
                    break;
                default: break;
                }
                // The last reference closes the dialog.
                webkit_script_dialog_unref(p.dialog);
            } else if constexpr (std::is_same_v<P, ChallengePending>) {
                if (p.on_cancelled)
                    g_signal_handler_disconnect(p.request, p.on_cancelled);
                if (answer.ok && answer.user && answer.password) {
                    webkitgtk_owned::OwnedCredential credential(webkit_credential_new(
                        answer.user->c_str(), answer.password->c_str(), WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION));
                    webkit_authentication_request_authenticate(p.request, credential.get());
                } else {
                    webkit_authentication_request_authenticate(p.request, nullptr);
                }
                g_object_unref(p.request);
            } else if constexpr (std::is_same_v<P, DestinationPending>) {
                Download* record = record_of(p.download);
                if (answer.ok && !answer.paths.empty() && record) {
                    record->path = answer.paths.front();
                    webkit_download_set_allow_overwrite(p.download, TRUE);
                    webkit_download_set_destination(p.download, answer.paths.front().c_str());
                    auto& s = state();
                    if (!s.timer)
                        s.timer = g_timeout_add(200, progress_tick, nullptr);
                } else if (record) {
                    record->id = 0; // the prompt is answered: no event goes to it
                    webkit_download_cancel(p.download);
                }
            } else if constexpr (std::is_same_v<P, ResourceSavePending>) {
                // Filled in by the resource save below; declined: nothing happens.
            }
        },
        pending);
}

void save_resource(std::uint64_t id, const ResourceSavePending& p, const browsing::Answer& answer)
{
    if (!answer.ok || answer.paths.empty())
        return;
    auto response = resources::respond(p.provider, p.url, "GET", "");
    if (response.status >= 400) {
        browsing::download_event(id, { browsing::DownloadEvent::Failed { "HTTP " + std::to_string(response.status) } });
        return;
    }
    const std::string& path = answer.paths.front();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (response.body)
        out.write(reinterpret_cast<const char*>(response.body->data()), static_cast<std::streamsize>(response.body->size()));
    out.close();
    if (!out) {
        browsing::download_event(id, { browsing::DownloadEvent::Failed { "the file could not be written" } });
        return;
    }
    std::uint64_t size = response.body_size();
    browsing::download_event(id, { browsing::DownloadEvent::Progress { size, size } });
    browsing::download_event(id, { browsing::DownloadEvent::Finished { path } });
}

// ---- Signals of a view

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data)
{
    auto* nav = static_cast<WebNav*>(data);
    browsing::DialogReport report;
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: report.dialog = browsing::DialogKind::Alert; break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: report.dialog = browsing::DialogKind::Prompt; break;
    default: report.dialog = browsing::DialogKind::Confirm; break;
    }
    const char* message = webkit_script_dialog_get_message(dialog);
    report.message = message ? message : "";
    if (report.dialog == browsing::DialogKind::Prompt) {
        const char* text = webkit_script_dialog_prompt_get_default_text(dialog);
        report.default_text = text ? text : "";
    }
    report.url = webkitgtk_web::current_url(view).value_or("");
    ask(view, DialogPending { webkit_script_dialog_ref(dialog), report.default_text }, nav->sink, { report });
    return TRUE;
}

ChallengePending* challenge_of(std::uint64_t id)
{
    auto it = state().prompts.find(id);
    return it == state().prompts.end() ? nullptr : std::get_if<ChallengePending>(&it->second.pending);
}

void on_challenge_cancelled(WebKitAuthenticationRequest*, gpointer data)
{
    const auto id = reinterpret_cast<std::uintptr_t>(data);
    auto* p = challenge_of(id);
    if (!p)
        return;
    p->withdrawn = true;
    if (auto nav = webkitgtk_web::delegate_of(state().prompts.at(id).owner))
        nav->withdrawn = WebNav::WithdrawnSignIn { p->key, p->navigations, false, std::nullopt };
}

void hear_cancel(ChallengePending& p, std::uint64_t id)
{
    p.on_cancelled = g_signal_connect(p.request, "cancelled", G_CALLBACK(on_challenge_cancelled),
                                      reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(id)));
}

// The engine cancels a sign-in it has just asked for when the load's start
// reaches it after the request (a busy machine), and the load with it, or
// asks again. A load cancelled with no navigation or stop since the request
// is made again, and the request that comes next for the same sign-in goes
// to the prompt still showing, or gets the answer the user gave it meanwhile.
bool sign_in_remade(WebNav& nav, const std::string& key)
{
    auto& w = nav.withdrawn;
    return w && w->key == key && (w->remade || w->navigations == nav.navigations);
}

std::optional<std::uint64_t> withdrawn_prompt(WebKitWebView* view, const std::string& key)
{
    for (auto& [id, prompt] : state().prompts) {
        auto* p = std::get_if<ChallengePending>(&prompt.pending);
        if (prompt.owner == view && p && p->withdrawn && p->key == key)
            return id;
    }
    return std::nullopt;
}

// The user name and password typed with the address answer its host's first
// challenge, as the engine answered from the address itself.
bool answer_typed(WebNav& nav, WebKitAuthenticationRequest* request)
{
    const char* host = webkit_authentication_request_get_host(request);
    if (!nav.typed_sign_in || !host || g_ascii_strcasecmp(nav.typed_sign_in->host.c_str(), host) != 0
        || webkit_authentication_request_is_for_proxy(request) || webkit_authentication_request_is_retry(request))
        return false;
    auto typed = *std::exchange(nav.typed_sign_in, std::nullopt);
    webkitgtk_owned::OwnedCredential credential(
        webkit_credential_new(typed.user.c_str(), typed.password.c_str(), WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION));
    webkit_authentication_request_authenticate(request, credential.get());
    return true;
}

gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, gpointer data)
{
    auto* nav = static_cast<WebNav*>(data);
    auto scheme = webkit_authentication_request_get_scheme(request);
    bool password_scheme = scheme == WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC
        || scheme == WEBKIT_AUTHENTICATION_SCHEME_HTTP_DIGEST || scheme == WEBKIT_AUTHENTICATION_SCHEME_NTLM;
    if (password_scheme && answer_typed(*nav, request))
        return TRUE;
    if (!nav->sign_in || !password_scheme)
        return FALSE;
    browsing::AuthReport report;
    report.host = webkit_authentication_request_get_host(request) ? webkit_authentication_request_get_host(request) : "";
    const char* realm = webkit_authentication_request_get_realm(request);
    report.realm = realm ? realm : "";
    report.proxy = webkit_authentication_request_is_for_proxy(request);
    std::string key = report.host + "\x1F" + report.realm;
    if (sign_in_remade(*nav, key)) {
        auto withdrawn = *std::exchange(nav->withdrawn, std::nullopt);
        if (withdrawn.answer) {
            Pending answered = ChallengePending { WEBKIT_AUTHENTICATION_REQUEST(g_object_ref(request)), key };
            finish_pending(answered, *withdrawn.answer);
            return TRUE;
        }
        if (auto id = withdrawn_prompt(view, key)) {
            auto* p = challenge_of(*id);
            g_signal_handler_disconnect(p->request, p->on_cancelled);
            g_object_unref(p->request);
            *p = ChallengePending { WEBKIT_AUTHENTICATION_REQUEST(g_object_ref(request)), key, nav->navigations };
            hear_cancel(*p, *id);
            return TRUE;
        }
    }
    auto& failures = state().auth_failures[{ view, key }];
    failures = webkit_authentication_request_is_retry(request) ? failures + 1 : 0;
    report.failures = failures;
    auto id
        = ask(view, ChallengePending { WEBKIT_AUTHENTICATION_REQUEST(g_object_ref(request)), key, nav->navigations },
              nav->sink, { report });
    if (auto* p = challenge_of(id))
        hear_cancel(*p, id);
    return TRUE;
}

std::optional<browsing::LoadErrorKind> classify(const GError* error)
{
    using K = browsing::LoadErrorKind;
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)
        || g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return std::nullopt;
    if (error->domain == G_RESOLVER_ERROR)
        return K::HostNotFound;
    if (error->domain == G_TLS_ERROR)
        return error->code == G_TLS_ERROR_BAD_CERTIFICATE ? K::Certificate : K::Secure;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_TIMED_OUT: return K::Timeout;
        case G_IO_ERROR_NETWORK_UNREACHABLE:
            if (!g_network_monitor_get_network_available(g_network_monitor_get_default()))
                return K::Offline;
            return K::Connection;
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_CONNECTION_CLOSED: return K::Connection; // the same value as G_IO_ERROR_BROKEN_PIPE
        default: return K::Other;
        }
    }
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL))
        return K::Unsupported;
    return K::Other;
}

void report_failure(WebNav& nav, const char* uri, const GError* error)
{
    auto kind = classify(error);
    if (!kind)
        return;
    browsing::LoadError e { uri ? uri : "", *kind, error->code, error->message ? error->message : "" };
    nav.sink(browsing::notice_event({ e }));
}

// The ports the engine never connects to, as it refused them one by one on
// http: mail, file sharing, chat and other services a page could misuse.
constexpr std::uint16_t RESTRICTED_PORTS[] = {
    0,    1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,   37,    42,   43,
    53,   69,   77,   79,   87,   95,   101,  102,  103,  104,  109,  110,  111,  113,  115,   117,  119,
    123,  135,  137,  139,  143,  161,  179,  389,  427,  465,  512,  513,  514,  515,  526,   530,  531,
    532,  540,  548,  554,  556,  563,  587,  601,  636,  989,  990,  993,  995,  1719, 1720,  1723, 2049,
    3659, 4045, 4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6679, 6697, 10080,
};

bool restricted_port(std::string_view address)
{
    zub_base::OwnedUri uri(g_uri_parse(std::string(address).c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!uri)
        return false;
    std::string_view scheme = g_uri_get_scheme(uri.get());
    int port = g_uri_get_port(uri.get());
    return (scheme == "http" || scheme == "https")
        && std::find(std::begin(RESTRICTED_PORTS), std::end(RESTRICTED_PORTS), port) != std::end(RESTRICTED_PORTS);
}

constexpr unsigned DROP_RETRIES = 3;

// Makes a load the engine dropped again, up to DROP_RETRIES times in a row
// for one address; false once those are spent.
bool load_again(WebKitWebView* view, WebNav& nav, const char* uri)
{
    if (std::exchange(nav.dropped, uri) != uri)
        nav.drops = 0;
    if (nav.drops >= DROP_RETRIES)
        return false;
    ++nav.drops;
    webkit_web_view_load_uri(view, uri);
    return true;
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, const char* uri, GError* error, gpointer data)
{
    auto* nav = static_cast<WebNav*>(data);
    // The network process now and then drops a load as cancelled: most often
    // the fresh connection to a host whose certificate it refused a moment
    // ago, sometimes right after it reported that certificate, and on a busy
    // machine more than once in a row. A refusal shown stands; any other such
    // load is made again, up to DROP_RETRIES times, until an address commits.
    // Made again or not, the failed load committed nothing: its end must not
    // report the page before it as the tab's address.
    nav->load_failed = true;
    if (uri && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)
        && (nav->refused == uri || load_again(view, *nav, uri)))
        return TRUE;
    if (auto& w = nav->withdrawn; w && !w->remade && w->navigations == nav->navigations && uri
        && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)
        && load_again(view, *nav, uri)) {
        w->remade = true;
        return TRUE;
    }
    report_failure(*nav, uri, error);
    return FALSE;
}

// A certificate exception holds for the certificate the user was shown, in
// this network session only.
gboolean on_tls_errors(WebKitWebView* view, const char* uri, GTlsCertificate* certificate, GTlsCertificateFlags errors,
                       gpointer data)
{
    auto* nav = static_cast<WebNav*>(data);
    auto& s = state();
    std::string host = host_of(uri);
    nav->load_failed = true;
    auto key = std::pair(webkit_web_view_get_network_session(view), host);
    auto offered = s.offered.find(key);
    bool known = offered != s.offered.end() && g_tls_certificate_is_same(offered->second.get(), certificate);
    auto allowed = s.allowed.find(key);
    bool other_allowed = allowed != s.allowed.end();
    // On a busy machine the network process can still check a connection
    // against the exceptions it had before this one arrived: the certificate
    // let through is refused once more, and the load is made again.
    if (uri && other_allowed && g_tls_certificate_is_same(allowed->second.get(), certificate)
        && load_again(view, *nav, uri))
        return TRUE;
    if (known && !other_allowed && browsing::host_trusted(host)) {
        webkit_network_session_allow_tls_certificate_for_host(key.first, certificate, host.c_str());
        s.allowed[key] = zub_base::GObjectRef<GTlsCertificate>::ref(certificate);
        // The load with the exception may be dropped once again.
        nav->dropped.clear();
        webkit_web_view_load_uri(view, uri);
        return TRUE;
    }
    s.offered[key] = zub_base::GObjectRef<GTlsCertificate>::ref(certificate);
    nav->refused = uri ? uri : "";
    browsing::LoadError e { uri ? uri : "", browsing::LoadErrorKind::Certificate, static_cast<std::int64_t>(errors),
                            "the certificate of " + host + " is not trusted" };
    nav->sink(browsing::notice_event({ e }));
    return TRUE;
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data)
{
    auto* nav = static_cast<WebNav*>(data);
    nav->ended = true;
    nav->running = false;
    dismiss_prompts(view);
    // The tab's next page goes to a view whose process runs: one is started now where none is ready.
    webkitgtk::keep_view_ready(nav->profile);
    if (webkitgtk_web::load_in_fresh_process(*nav))
        return;
    if (nav->crash_handled)
        nav->sink(browsing::notice_event(
            { browsing::RendererGone { true, reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT } }));
    else
        webkitgtk_web::reload(view);
}

template <class F>
void attach(WebNav& nav, const char* signal, F handler)
{
    nav.connections.push_back(g_signal_connect(nav.view, signal, G_CALLBACK(handler), &nav));
}

} // namespace

void connect(const std::shared_ptr<WebNav>& nav)
{
    attach(*nav, "script-dialog", on_script_dialog);
    attach(*nav, "authenticate", on_authenticate);
    attach(*nav, "load-failed", on_load_failed);
    attach(*nav, "load-failed-with-tls-errors", on_tls_errors);
    attach(*nav, "web-process-terminated", on_terminated);
    watch_session(webkit_web_view_get_network_session(nav->view));
}

// A page's own loads of such a port the engine refuses before anyone is
// asked. One the view is told to load reaches the navigation policy, and the
// engine then swaps in a blank page without a word: the address would be
// lost and nothing said. It fails as the engine's refusal of a redirect there does.
bool refuse_restricted_port(WebNav& nav, std::string_view address)
{
    if (!restricted_port(address))
        return false;
    nav.load_failed = true;
    zub_base::OwnedError error(g_error_new_literal(WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT,
                                                   "Not allowed to use restricted network port"));
    report_failure(nav, std::string(address).c_str(), error.get());
    return true;
}

void answer_prompt(std::uint64_t id, std::string_view text)
{
    auto& s = state();
    auto it = s.prompts.find(id);
    if (it == s.prompts.end())
        return;
    Pending pending = std::move(it->second.pending);
    WebKitWebView* owner = it->second.owner;
    s.prompts.erase(it);
    browsing::Answer answer = browsing::Answer::parse(text);
    if (auto* p = std::get_if<DialogPending>(&pending)) {
        bool leaving = webkit_script_dialog_get_dialog_type(p->dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
        finish_pending(pending, answer);
        webkitgtk_web::question_answered(owner, leaving && !answer.ok);
        return;
    }
    if (auto* p = std::get_if<ChallengePending>(&pending); p && p->withdrawn)
        if (auto nav = webkitgtk_web::delegate_of(owner); nav && nav->withdrawn && nav->withdrawn->key == p->key)
            nav->withdrawn->answer = answer;
    if (auto* save = std::get_if<ResourceSavePending>(&pending))
        save_resource(id, *save, answer);
    else
        finish_pending(pending, answer);
}

void dismiss_prompts(WebKitWebView* view)
{
    std::vector<std::uint64_t> ids;
    for (const auto& [id, p] : state().prompts)
        if (p.owner == view)
            ids.push_back(id);
    for (auto id : ids)
        answer_prompt(id, "");
    // Nobody answered those: a sign-in asked again is asked of the user.
    if (auto nav = webkitgtk_web::delegate_of(view))
        nav->withdrawn.reset();
}

bool asking(WebKitWebView* view)
{
    return std::any_of(state().prompts.begin(), state().prompts.end(), [view](const auto& entry) {
        return entry.second.owner == view && std::holds_alternative<DialogPending>(entry.second.pending);
    });
}

bool decide_response(WebNav& nav, WebKitResponsePolicyDecision* decision)
{
    // The download policy is the page's: a frame inside it shows what it can and downloads nothing.
    if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
        if (webkit_response_policy_decision_is_mime_type_supported(decision))
            webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
        else
            webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
        return true;
    }
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    const char* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
    std::string url = uri ? uri : "";
    browsing::ResponseFacts facts;
    facts.url = url;
    facts.can_show_mime = webkit_response_policy_decision_is_mime_type_supported(decision);
    facts.is_http = url.starts_with("http:") || url.starts_with("https:");
    std::string disposition;
    if (SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr)
        if (const char* d = soup_message_headers_get_one(headers, "Content-Disposition")) {
            disposition = d;
            facts.content_disposition = disposition;
        }
    auto policy = browsing::response_policy(nav.downloads, nav.resources, facts);
    auto* base = WEBKIT_POLICY_DECISION(decision);
    switch (policy) {
    case browsing::ResponsePolicy::Allow: webkit_policy_decision_use(base); break;
    case browsing::ResponsePolicy::Download: webkit_policy_decision_download(base); break;
    case browsing::ResponsePolicy::Cancel: {
        webkit_policy_decision_ignore(base);
        browsing::DownloadReport report;
        report.url = url;
        report.name = browsing::resource_download_name(url);
        const char* mime = webkit_uri_response_get_mime_type(response);
        report.mime = mime ? mime : "";
        ask(nav.view, ResourceSavePending { nav.resources, url }, nav.sink, { report });
        break;
    }
    }
    return true;
}

std::string desktop_identity(std::string agent)
{
    // WebKit's desktop content mode names the Mac's platform, as the engine's desktop pages expect.
    auto open = agent.find('(');
    auto close = open == std::string::npos ? std::string::npos : agent.find(')', open);
    if (close != std::string::npos)
        agent.replace(open, close - open + 1, "(Macintosh; Intel Mac OS X 10_15_7)");
    for (std::string_view token : { std::string_view(" Mobile/"), std::string_view(" Mobile ") }) {
        auto at = agent.find(token);
        if (at == std::string::npos)
            continue;
        auto end = agent.find(' ', at + 1);
        agent.erase(at, (end == std::string::npos ? agent.size() : end) - at);
    }
    return agent;
}

void configure_user_agent(WebKitSettings* settings, const browsing::UserAgent& agent, bool desktop)
{
    auto text = agent.custom_text();
    // None: the engine's own identity.
    webkit_settings_set_user_agent(settings, text ? text->c_str() : nullptr);
    if (desktop) {
        const char* shown = webkit_settings_get_user_agent(settings);
        std::string identity = desktop_identity(shown ? shown : "");
        webkit_settings_set_user_agent(settings, identity.c_str());
    }
}

} // namespace zub_piece_webview::browsing_webkitgtk

// The WebKitGTK half of content handling: page scripts, the pages' script
// messages with replies (heard from the web process, which names the
// sending frame), and content-rule lists compiled into the filter store in
// the cache folder while the view's gate holds its navigation.

#include "extension/frame_messages.hpp"
#include "internal.hpp"
#include "owned.hpp"

#include <glib/gstdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <sched.h>
#include <sys/resource.h>

#include <zub_base/files.hpp>
#include <zub_base/g_object.hpp>
#include <zub_base/log.hpp>
#include <zub_piece_webview/content.hpp>
#include <zub_piece_webview/events.hpp>
#include <zub_process/storage.hpp>

namespace zub_piece_webview::content_webkitgtk {

namespace {

using content::ContentRuleList;
using namespace webkitgtk_owned;

// Settles the frame's request with the text, or with null.
void reply(WebKitUserMessage* message, const std::optional<std::string>& text)
{
    webkit_user_message_send_reply(
        message, webkit_user_message_new("zub-script-reply", g_variant_new("(ms)", text ? text->c_str() : nullptr)));
}

struct Messages {
    webkitgtk_web::Sink sink;
    std::uint64_t next_id = 1;
    std::vector<std::string> names;
    std::map<std::uint64_t, zub_base::GObjectRef<WebKitUserMessage>> pending;

    void answer(std::uint64_t id, const std::optional<std::string>& text)
    {
        auto it = pending.find(id);
        if (it == pending.end())
            return;
        auto message = std::move(it->second);
        pending.erase(it);
        reply(message.get(), text);
    }
};

struct ViewContent {
    WebKitWebView* view = nullptr;
    zub_base::GObjectRef<WebKitUserContentManager> manager;
    webkitgtk_web::Sink sink;
    std::shared_ptr<Messages> messages;
    content::RuleGate gate;
    std::shared_ptr<content::RequestHooks> hooks;
    // What the manager was given, one reference each: a view that takes this
    // one's place gets the same.
    std::vector<OwnedUserScript> scripts;
    std::vector<OwnedContentFilter> filters;
    // Its lists are in place, but the navigation waits for the request decider to be ready.
    bool waits_for_decider = false;

    void set_filters(std::vector<OwnedContentFilter> next)
    {
        webkit_user_content_manager_remove_all_filters(manager.get());
        filters = std::move(next);
        for (const auto& f : filters)
            webkit_user_content_manager_add_filter(manager.get(), f.get());
    }
};

std::map<WebKitWebView*, std::shared_ptr<ViewContent>>& views()
{
    thread_local std::map<WebKitWebView*, std::shared_ptr<ViewContent>> v;
    return v;
}

std::optional<std::string>& store_directory()
{
    thread_local std::optional<std::string> d;
    return d;
}

std::shared_ptr<ViewContent> find(WebKitWebView* view)
{
    auto& v = views();
    auto it = v.find(view);
    return it == v.end() ? nullptr : it->second;
}

// ---- The filter store

class FilterStore final : public content::RuleStore {
public:
    explicit FilterStore(WebKitUserContentFilterStore* store) : m_store(zub_base::adopt_object(store)) { }

    WebKitUserContentFilterStore* get() const { return m_store.get(); }

    void available_identifiers(zub_base::UniqueFunction<void(std::vector<std::string>)> done) override
    {
        using Done = zub_base::UniqueFunction<void(std::vector<std::string>)>;
        webkit_user_content_filter_store_fetch_identifiers(
            m_store.get(), nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Done> d(static_cast<Done*>(data));
                zub_base::OwnedStrings ids(webkit_user_content_filter_store_fetch_identifiers_finish(
                    WEBKIT_USER_CONTENT_FILTER_STORE(source), result));
                std::vector<std::string> out;
                for (gchar** p = ids.get(); p && *p; ++p)
                    out.emplace_back(*p);
                (*d)(std::move(out));
            },
            new Done(std::move(done)));
    }

    void remove(std::string_view store_identifier) override
    {
        std::string id(store_identifier);
        webkit_user_content_filter_store_remove(
            m_store.get(), id.c_str(), nullptr,
            [](GObject* source, GAsyncResult* result, gpointer) {
                webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr);
            },
            nullptr);
    }

private:
    zub_base::GObjectRef<WebKitUserContentFilterStore> m_store;
};

std::shared_ptr<FilterStore> open_store()
{
    std::string path;
    if (store_directory()) {
        path = *store_directory();
    } else if (auto cache = zub_process::storage::cache_dir()) {
        path = (*cache / "content-rules").string();
    }
    if (path.empty() || g_mkdir_with_parents(path.c_str(), 0700) != 0)
        return nullptr;
    // The engine compiles into temporary files of its own; a process killed
    // meanwhile leaves them behind.
    zub_base::remove_abandoned_files(g_get_tmp_dir(), "ContentRuleList-", std::chrono::minutes(10));
    return std::make_shared<FilterStore>(webkit_user_content_filter_store_new(path.c_str()));
}

// One apply_rules call: a slot per list and the count still outstanding.
struct Fanout {
    std::weak_ptr<ViewContent> view;
    std::vector<ContentRuleList> lists;
    std::vector<OwnedContentFilter> slots;
    std::size_t own = 0; // the view's lists come first; the automation port's after them
    std::size_t outstanding = 0;
    std::uint64_t generation = 0;

    void one_done()
    {
        if (--outstanding != 0)
            return;
        auto v = view.lock();
        if (!v || v->gate.generation() != generation)
            return;
        std::vector<OwnedContentFilter> attached;
        for (const auto& f : slots)
            if (f)
                attached.emplace_back(webkit_user_content_filter_ref(f.get()));
        ZUB_DEBUG(LOG_TARGET, "zub-piece-webview: {} of {} content rule lists attached", attached.size(), slots.size());
        v->set_filters(std::move(attached));
        // None of the view's own lists block anything: a decider that cannot decide yet would let the page's
        // requests through, so the navigation waits for it.
        bool blocking = std::any_of(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(own),
                                    [](const OwnedContentFilter& f) { return static_cast<bool>(f); });
        v->waits_for_decider = !blocking && v->hooks && filter_webkitgtk::deciding() && !filter_webkitgtk::ready();
        if (v->waits_for_decider) {
            ZUB_DEBUG(LOG_TARGET, "zub-piece-webview: the navigation waits for the request decider");
            return;
        }
        v->gate.finish(generation);
    }
};

// A fan-out's wait for one list.
struct Waiter {
    std::shared_ptr<Fanout> fan;
    std::size_t index;
};

// Each compiled list is looked up or compiled once per thread and the one
// loaded copy is shared by every view that attaches it: views asking while
// it is being made wait for the same result.
struct Loaded {
    std::map<std::string, OwnedContentFilter> filters; // by store identifier
    std::map<std::string, std::vector<Waiter>> waiting;
};

Loaded& loaded()
{
    // Kept to the end of the process: the engine may be gone before a thread's destructors run.
    thread_local auto* l = new Loaded;
    return *l;
}

// Keeps one loaded version of the list's identifier.
void keep_loaded(const ContentRuleList& list, WebKitUserContentFilter* filter)
{
    auto& filters = loaded().filters;
    std::string prefix = list.identifier + "@";
    for (auto it = filters.begin(); it != filters.end();) {
        if (it->first.starts_with(prefix))
            it = filters.erase(it);
        else
            ++it;
    }
    filters.emplace(list.store_identifier(), OwnedContentFilter(webkit_user_content_filter_ref(filter)));
}

// Hands the outcome of one list to everyone waiting for it.
void settle(const std::string& store_identifier, WebKitUserContentFilter* filter, const std::optional<std::string>& error)
{
    auto found = loaded().waiting.find(store_identifier);
    if (found == loaded().waiting.end())
        return;
    std::vector<Waiter> waiters = std::move(found->second);
    loaded().waiting.erase(found);
    for (Waiter& w : waiters) {
        if (filter) {
            w.fan->slots[w.index].reset(webkit_user_content_filter_ref(filter));
        } else if (error) {
            if (auto v = w.fan->view.lock())
                v->sink(content_rules_error_event(w.fan->lists[w.index].identifier, *error));
        }
        w.fan->one_done();
    }
}

struct Job {
    std::shared_ptr<FilterStore> store;
    ContentRuleList list;
};

void compiled(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Job> job(static_cast<Job*>(data));
    const ContentRuleList& list = job->list;
    zub_base::OwnedError error;
    OwnedContentFilter filter(webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source),
                                                                           result, zub_base::out(error)));
    std::optional<std::string> message;
    if (filter) {
        keep_loaded(list, filter.get());
        content::remove_stale(job->store, list.identifier, list.store_identifier());
    } else {
        message = error && error->message ? error->message : "compilation failed";
        ZUB_WARN(LOG_TARGET, "zub-piece-webview: content rule list \"{}\" did not compile: {}", list.identifier, *message);
    }
    settle(list.store_identifier(), filter.get(), message);
}

// The store's one queue thread, as the kernel names it: the last 15 bytes of
// "ContentRuleListStore FileSystem Queue".
constexpr std::string_view STORE_THREAD = "ileSystem Queue";

// The store's queue thread taken down to the lowest priority, once a compile
// is handed to it: a compile takes seconds of a core nobody waits on, and a
// page or a key that wakes takes the core from it at once. The thread starts
// with the priority of the main thread that first used the store and cannot
// take it back, so a warm start, which only loads compiled lists, keeps it
// as it was; after a compile its lists stay loaded in memory. A thread of
// another name, as another engine may call it, is left alone.
void lower_store_thread()
{
    static bool lowered = false;
    if (lowered)
        return;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name != STORE_THREAD)
            continue;
        const auto tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
        // Lowering needs no rights; should it fail, the compile runs as it would have.
        static_cast<void>(::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 19));
        sched_param idle {};
        static_cast<void>(::sched_setscheduler(tid, SCHED_IDLE, &idle));
        lowered = true;
        ZUB_DEBUG(LOG_TARGET, "zub-piece-webview: the content rule store's thread {} compiles at the lowest priority",
                  tid);
    }
}

// The engine compiles on a thread of its own; the main thread hands it the
// text, which the engine parses before it returns.
void compile(std::unique_ptr<Job> job)
{
    const ContentRuleList& list = job->list;
    ZUB_DEBUG(LOG_TARGET, "zub-piece-webview: compiling content rule list \"{}\"", list.identifier);
    zub_base::OwnedBytes bytes(g_bytes_new(list.rules_text().data(), list.rules_text().size()));
    std::string id = list.store_identifier();
    WebKitUserContentFilterStore* store = job->store->get();
    webkit_user_content_filter_store_save(store, id.c_str(), bytes.get(), nullptr, compiled, job.release());
    // The queue thread exists from the store's first task on.
    lower_store_thread();
}

void looked_up(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Job> job(static_cast<Job*>(data));
    OwnedContentFilter filter(
        webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr));
    if (!filter) {
        compile(std::move(job));
        return;
    }
    keep_loaded(job->list, filter.get());
    settle(job->list.store_identifier(), filter.get(), std::nullopt);
}

void request(const std::shared_ptr<FilterStore>& store, const std::shared_ptr<Fanout>& fan, std::size_t index)
{
    const ContentRuleList& list = fan->lists[index];
    std::string id = list.store_identifier();
    if (auto it = loaded().filters.find(id); it != loaded().filters.end()) {
        fan->slots[index].reset(webkit_user_content_filter_ref(it->second.get()));
        fan->one_done();
        return;
    }
    auto& waiters = loaded().waiting[id];
    waiters.push_back(Waiter { fan, index });
    if (waiters.size() > 1)
        return; // already being looked up or compiled
    webkit_user_content_filter_store_load(store->get(), id.c_str(), nullptr, looked_up, new Job { store, list });
}

void apply_rules(const std::shared_ptr<ViewContent>& v, std::vector<ContentRuleList> lists, std::optional<Action> then)
{
    std::size_t own = lists.size();
    // No page reaches the automation server, whatever lists the view has.
    if (std::uint16_t port = filter_webkitgtk::automation_port())
        lists.push_back(content::automation_port_rules(port));
    // With the web-process request filter in place and ready, that filter
    // decides alone until the lists are attached: the navigation need not wait for them.
    if (then && v->hooks && filter_webkitgtk::ready()) {
        (*then)();
        then.reset();
    }
    std::uint64_t generation = then ? v->gate.begin(std::move(*then)) : v->gate.begin();
    auto store = open_store();
    if (!store) {
        ZUB_WARN(LOG_TARGET, "zub-piece-webview: WKContentRuleListStore is unavailable");
        v->gate.finish(generation);
        return;
    }
    auto fan = std::make_shared<Fanout>();
    fan->view = v;
    fan->generation = generation;
    fan->slots.resize(lists.size());
    fan->own = own;
    fan->outstanding = lists.size() + 1; // one more for the fan-out itself
    fan->lists = std::move(lists);
    for (std::size_t i = 0; i < fan->lists.size(); ++i)
        request(store, fan, i);
    fan->one_done();
}

// ---- Messages

// Settles every reply the page still waits for with null.
void answer_all(ViewContent& v)
{
    if (!v.messages)
        return;
    std::vector<std::uint64_t> ids;
    for (const auto& [id, p] : v.messages->pending)
        ids.push_back(id);
    for (auto id : ids)
        v.messages->answer(id, std::nullopt);
}

} // namespace

void set_store_directory(std::optional<std::string> directory) { store_directory() = std::move(directory); }
const std::optional<std::string>& store_directory_in_force() { return store_directory(); }

void attach(WebKitWebView* view, WebKitUserContentManager* manager, const content::PageContent& page,
            webkitgtk_web::Sink sink, Action first)
{
    auto v = std::make_shared<ViewContent>();
    v->view = view;
    v->manager = zub_base::GObjectRef<WebKitUserContentManager>::ref(manager);
    v->sink = sink;
    v->hooks = page.hooks;
    // The bridge calls the web process's own function, which names the sending frame.
    const content::BridgeTransport transport { content::BridgeTransport::HostFunction {
        std::string("window.") + zub_frame_messages::FUNCTION } };
    for (const auto& script : content::page_scripts(page, transport, false)) {
        OwnedUserScript s(webkit_user_script_new(
            script.text().c_str(),
            script.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            script.injection_time == content::InjectionTime::DocumentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                                                           : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
            nullptr, nullptr));
        webkit_user_content_manager_add_script(manager, s.get());
        v->scripts.push_back(std::move(s));
    }
    if (!page.handler_names.empty()) {
        v->messages = std::make_shared<Messages>();
        v->messages->sink = sink;
        v->messages->names = page.handler_names;
    }
    views()[view] = v;
    bool unready = v->hooks && filter_webkitgtk::deciding() && !filter_webkitgtk::ready();
    if (!page.rule_lists.empty() || filter_webkitgtk::automation_port() != 0 || unready)
        apply_rules(v, page.rule_lists, std::move(first));
    else
        first();
}

void navigate(WebKitWebView* view, Action action)
{
    auto v = find(view);
    if (!v) {
        action();
        return;
    }
    if (auto now = v->gate.redirect(std::move(action)))
        (*now)();
}

bool holding(WebKitWebView* view)
{
    auto v = find(view);
    return v && v->gate.is_holding();
}

bool update(WebKitWebView* view, const WebPatch& patch)
{
    bool content_patch = std::holds_alternative<WebPatch::SetRuleLists>(patch.value)
        || std::holds_alternative<WebPatch::AnswerMessage>(patch.value)
        || std::holds_alternative<WebPatch::AnswerMedia>(patch.value);
    if (!content_patch)
        return false;
    auto v = find(view);
    if (!v)
        return true;
    if (auto* rules = std::get_if<WebPatch::SetRuleLists>(&patch.value))
        apply_rules(v, rules->lists, std::nullopt);
    else if (auto* answer = std::get_if<WebPatch::AnswerMessage>(&patch.value); answer && v->messages)
        v->messages->answer(answer->id, answer->answer);
    return true;
}

void release(WebKitWebView* view)
{
    auto v = find(view);
    if (!v)
        return;
    views().erase(view);
    answer_all(*v);
}

void move(WebKitWebView* from, WebKitWebView* to, WebKitUserContentManager* manager)
{
    auto v = find(from);
    if (!v)
        return;
    views().erase(from);
    // The page that asked is gone with its process.
    answer_all(*v);
    webkit_user_content_manager_remove_all_scripts(v->manager.get());
    webkit_user_content_manager_remove_all_filters(v->manager.get());
    v->manager = zub_base::GObjectRef<WebKitUserContentManager>::ref(manager);
    v->view = to;
    for (const auto& s : v->scripts)
        webkit_user_content_manager_add_script(manager, s.get());
    // A fan-out still under way attaches its lists to the new manager.
    v->set_filters(std::exchange(v->filters, {}));
    views()[to] = v;
}

void decider_changed()
{
    bool ready = filter_webkitgtk::ready();
    if (filter_webkitgtk::deciding() && !ready)
        return;
    // Copied first: a navigation let go may put another view in this one's place.
    std::vector<std::shared_ptr<ViewContent>> held;
    for (const auto& [view, v] : views())
        // A ready decider decides alone, as for a view whose lists are still compiling; one that went
        // lets go only the views that had nothing else to wait for.
        if (v->gate.is_holding() && (v->waits_for_decider || (ready && v->hooks)))
            held.push_back(v);
    for (const auto& v : held) {
        v->waits_for_decider = false;
        v->gate.finish(v->gate.generation());
    }
}

void blocked(WebKitWebView* view, std::vector<content::BlockedLoad> loads)
{
    auto v = find(view);
    if (v && v->hooks && v->hooks->sink())
        v->hooks->sink()->extend(std::move(loads));
}

bool page_message(WebKitWebView* view, WebKitUserMessage* message)
{
    const char* kind = webkit_user_message_get_name(message);
    if (!kind || std::string_view(kind) != zub_frame_messages::MESSAGE)
        return false;
    GVariant* params = webkit_user_message_get_parameters(message);
    auto v = find(view);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sssb)")) || !v || !v->messages) {
        reply(message, std::nullopt);
        return true;
    }
    const char* name = nullptr;
    const char* payload = nullptr;
    const char* origin = nullptr;
    gboolean main_frame = FALSE;
    g_variant_get(params, "(&s&s&sb)", &name, &payload, &origin, &main_frame);
    Messages& messages = *v->messages;
    if (std::find(messages.names.begin(), messages.names.end(), name) == messages.names.end()) {
        reply(message, std::nullopt);
        return true;
    }
    std::uint64_t id = messages.next_id++;
    messages.pending.emplace(id, zub_base::GObjectRef<WebKitUserMessage>::ref(message));
    messages.sink(script_message_event(id, content::ScriptMessage { name, payload, origin, main_frame == TRUE }));
    return true;
}

void retarget(WebKitWebView* view, webkitgtk_web::Sink sink)
{
    if (auto v = find(view)) {
        v->sink = sink;
        if (v->messages)
            v->messages->sink = sink;
    }
}

} // namespace zub_piece_webview::content_webkitgtk

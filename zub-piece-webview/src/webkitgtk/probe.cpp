// The rule-list self-check: a view of its own on the shared context, the
// lists attached through the content side as a web view piece attaches them,
// and the title read back once the page finished loading.

#include <zub_piece_webview/probe.hpp>

#include "internal.hpp"
#include "owned.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>

#include <zub_base/g_object.hpp>
#include <zub_piece_webview/events.hpp>
#include <zub_piece_webview/page_scripts.hpp>

namespace zub_piece_webview::webkitgtk::probe {

namespace {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;

enum class When : std::uint8_t { Compiled, Compiling };

struct Run {
    std::uint64_t number = 0;
    WebKitWebView* view = nullptr; // owned (sunk)
    gulong loaded = 0;
    std::optional<std::optional<std::string>> restore_store; // the store directory in force before the run
    Probe seen;
    Done done;
};

// Runs by a number that stands in for the node of a renderer's sink.
std::map<std::uint64_t, std::shared_ptr<Run>>& runs()
{
    thread_local std::map<std::uint64_t, std::shared_ptr<Run>> r;
    return r;
}

std::shared_ptr<Run> run_of(std::uint64_t number)
{
    auto it = runs().find(number);
    return it == runs().end() ? nullptr : it->second;
}

// The content side reports what a list's compilation said as a renderer event.
void on_event(zub_spec::NodeId node, zub_spec::Event event)
{
    auto run = run_of(node.index());
    const auto* custom = event.get_if<zub_spec::events::Custom>();
    if (!run || !custom || custom->name != EVENT_RULES)
        return;
    if (auto error = content::read_content_rules_error(custom->text))
        run->seen.errors.emplace_back(error->id, error->message);
}

void finish(std::uint64_t number)
{
    auto run = run_of(number);
    if (!run)
        return;
    runs().erase(number);
    if (run->loaded)
        g_signal_handler_disconnect(run->view, run->loaded);
    content_webkitgtk::release(run->view);
    if (run->restore_store)
        content_webkitgtk::set_store_directory(*run->restore_store);
    WebKitWebView* view = run->view;
    Done done = std::move(run->done);
    Probe seen = std::move(run->seen);
    if (done)
        done(std::move(seen));
    g_object_unref(view);
}

void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    auto number = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data));
    read_title(view, [number](std::optional<std::string> title) {
        if (auto run = run_of(number))
            run->seen.title = std::move(title);
        finish(number);
    });
}

void load_file(WebKitWebView* view, const std::string& page_file)
{
    // The page may read its own folder, as a local page does.
    std::string uri = "file://" + std::filesystem::absolute(page_file).lexically_normal().string();
    webkit_web_view_load_uri(view, uri.c_str());
}

void begin(std::vector<content::ContentRuleList> lists, std::string page_file,
           std::optional<std::string> store_directory, Done done, When when)
{
    thread_local std::uint64_t next = 1;
    auto run = std::make_shared<Run>();
    run->number = next++;
    run->done = std::move(done);
    if (store_directory) {
        run->restore_store = content_webkitgtk::store_directory_in_force();
        content_webkitgtk::set_store_directory(std::move(store_directory));
    }
    auto manager = zub_base::adopt_object(webkit_user_content_manager_new());
    auto settings = zub_base::adopt_object(webkit_settings_new());
    webkit_settings_set_allow_file_access_from_file_urls(settings.get(), TRUE);
    run->view = storage_webkitgtk::new_view(WebProfile::default_profile(), manager.get(), settings.get());
    g_object_ref_sink(run->view);
    gtk_widget_set_size_request(GTK_WIDGET(run->view), WIDTH, HEIGHT);
    run->loaded = g_signal_connect(run->view, "load-changed", G_CALLBACK(on_load),
                                   reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(run->number)));
    runs()[run->number] = run;

    content::PageContent page;
    page.rule_lists = std::move(lists);
    webkitgtk_web::Sink sink { &on_event, zub_spec::NodeId::from_parts(1, static_cast<std::uint32_t>(run->number)) };
    WebKitWebView* view = run->view;
    if (when == When::Compiled) {
        // The page is asked for once the lists are attached.
        content_webkitgtk::attach(view, manager.get(), page, sink, [view, page_file] { load_file(view, page_file); });
    } else {
        content_webkitgtk::attach(view, manager.get(), page, sink, [] {});
        run->seen.held = content_webkitgtk::holding(view);
        content_webkitgtk::navigate(view, [view, page_file] { load_file(view, page_file); });
    }
}

} // namespace

void start(std::vector<content::ContentRuleList> lists, std::string page_file,
           std::optional<std::string> store_directory, Done done)
{
    begin(std::move(lists), std::move(page_file), std::move(store_directory), std::move(done), When::Compiled);
}

void navigate_while_compiling(std::vector<content::ContentRuleList> lists, std::string page_file,
                              std::optional<std::string> store_directory, Done done)
{
    begin(std::move(lists), std::move(page_file), std::move(store_directory), std::move(done), When::Compiling);
}

void read_title(void* view, std::function<void(std::optional<std::string>)> done)
{
    using Reply = std::function<void(std::optional<std::string>)>;
    static constexpr std::string_view SCRIPT = "document.title";
    webkit_web_view_evaluate_javascript(
        WEBKIT_WEB_VIEW(view), SCRIPT.data(), static_cast<gssize>(SCRIPT.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
            auto value = zub_base::adopt_object(
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
            std::optional<std::string> title;
            if (value && jsc_value_is_string(value.get())) {
                zub_base::OwnedString text(jsc_value_to_string(value.get()));
                title = text ? text.get() : "";
            }
            (*reply)(std::move(title));
        },
        new Reply(std::move(done)));
}

} // namespace zub_piece_webview::webkitgtk::probe

// The renderer record of "zub.piece.webview" on the GTK backend: make turns
// the props into a configured WebKitWebView, update applies one patch,
// release forgets the view (a web session's view outlives its node).

#include "internal.hpp"
#include "memory.hpp"
#include "owned.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <fmt/core.h>

#include <zub_base/env.hpp>
#include <zub_base/files.hpp>
#include <zub_base/g_object.hpp>
#include <zub_base/log.hpp>
#include <zub_base/panic.hpp>
#include <zub_piece_webview/webkitgtk.hpp>
#include <zub_spec/resource.hpp>
#include <zub_toolkit_gtk/gtk.hpp>

namespace zub_piece_webview {

namespace storage_webkitgtk {

namespace {

WebKitWebContext* make_context()
{
    auto limit = memory_webkitgtk::web_process_limit_mib();
    if (!limit)
        return WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, nullptr));
    webkitgtk_owned::OwnedMemoryPressureSettings memory(webkit_memory_pressure_settings_new());
    webkit_memory_pressure_settings_set_memory_limit(memory.get(), *limit);
    webkit_memory_pressure_settings_set_kill_threshold(memory.get(), memory_webkitgtk::KILL_AT);
    webkit_memory_pressure_settings_set_poll_interval(memory.get(), memory_webkitgtk::POLL_SECONDS);
    ZUB_DEBUG(webkitgtk::IMPL_LOG_TARGET, "web processes are ended past {:.0f} MiB, checked every {} s",
              *limit * memory_webkitgtk::KILL_AT, memory_webkitgtk::POLL_SECONDS);
    return WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory.get(), nullptr));
}

} // namespace

bool pages_paint_on_cpu()
{
    // Asked with the first view; the GL is the display's, whose answer holds.
    static const bool cpu = [] {
        const auto& gl = zub_toolkit_gtk::software_gl();
        if (!gl || zub_base::env::get("WEBKIT_FORCE_COMPOSITING_MODE"))
            return false;
        ZUB_INFO(webkitgtk::IMPL_LOG_TARGET, "GL is drawn in software here ({}): web pages paint on the CPU; "
                                             "WEBKIT_FORCE_COMPOSITING_MODE=1 keeps GL", *gl);
        return true;
    }();
    return cpu;
}

WebKitWebContext* web_context()
{
    thread_local WebKitWebContext* context = nullptr; // kept for the thread, as its views are
    if (!context) {
        context = make_context();
        filter_webkitgtk::prepare(context);
        resources_webkitgtk::install(context);
    }
    return context;
}

WebKitWebView* new_view(const WebProfile& profile, WebKitUserContentManager* manager, WebKitSettings* settings)
{
    if (pages_paint_on_cpu())
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context(), "network-session",
                                              session_for(profile), "user-content-manager", manager, "settings",
                                              settings, nullptr));
    // The engine keeps a hidden text view as a child, only to translate key
    // bindings. GTK's focus search would step into it when the page hands the
    // focus back past its last element, and Tab would then stay there for good.
    // Each key the page is given reaches it too and starts its caret blinking:
    // unseen, but every blink is a frame of the window, for ten seconds a key.
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(view)); child;
         child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_TEXT_VIEW(child)) {
            gtk_widget_set_can_focus(child, FALSE);
            gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(child), FALSE);
        }
    return view;
}

} // namespace storage_webkitgtk

namespace webkitgtk {

namespace {

using webkitgtk_web::WebNav;

void emit_event(zub_spec::NodeId node, zub_spec::Event event) { zub_toolkit_gtk::emit(node, std::move(event)); }

zub_toolkit_gtk::Gtk& gtk_of(zub_spec::Toolkit& toolkit)
{
    auto* gtk = dynamic_cast<zub_toolkit_gtk::Gtk*>(&toolkit);
    if (!gtk)
        zub_base::fatal(IMPL_LOG_TARGET, "zub renderer: the web view needs the GTK backend");
    return *gtk;
}

WebKitWebView* view_of(const zub_spec::Handle& handle)
{
    return spare_webkitgtk::held_view(static_cast<GtkWidget*>(zub_toolkit_gtk::Gtk::widget(handle)));
}

// The text before the first "?" or "#", and the rest from there on.
std::pair<std::string, std::string> split_page(std::string_view page)
{
    auto cut = page.find_first_of("?#");
    if (cut == std::string_view::npos)
        return { std::string(page), {} };
    return { std::string(page.substr(0, cut)), std::string(page.substr(cut)) };
}

// A held load keeps its view alive, and lets it go also when it is dropped unrun.
std::shared_ptr<WebKitWebView> hold(WebKitWebView* view)
{
    return { WEBKIT_WEB_VIEW(g_object_ref(view)), [](WebKitWebView* v) { g_object_unref(v); } };
}

// The first load, run once the rule lists are in place.
content_webkitgtk::Action first_load(WebKitWebView* view, std::optional<std::string> address)
{
    return [view = hold(view), address = std::move(address)] {
        if (address)
            webkitgtk_web::load_url(view.get(), *address);
    };
}

zub_spec::Handle make(zub_toolkit_gtk::Gtk& gtk, const WebProps& props, zub_spec::NodeId node)
{
    // A second engine needs its adapter host.
    if (props.renderer != WebRenderer::WebView) {
        if (const auto* host = renderer::gtk::get(props.renderer); host && host->make)
            return host->make(props, node);
        ZUB_ERROR(IMPL_LOG_TARGET, "{} renderer has not been registered", debug_name(props.renderer));
        return gtk.adopt(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    }

    // A web session's view is handed to the new node as it is.
    if (props.store_key != 0) {
        if (WebKitWebView* view = webkitgtk_web::session_view(props.store_key)) {
            if (auto nav = webkitgtk_web::delegate_of(view)) {
                nav->apply(props, node, emit_event);
                if (props.zoom != 1.0)
                    storage_webkitgtk::set_page_zoom(view, props.zoom);
                content_webkitgtk::retarget(view, nav->sink);
                content_webkitgtk::update(view, WebPatch { WebPatch::SetRuleLists { props.content.rule_lists } });
            }
            return gtk.adopt(spare_webkitgtk::holder_of(view));
        }
    }

    // The session, content manager and settings are fixed at creation; a
    // view kept ready for the profile has the first two, and its web process
    // runs already.
    auto configure = [&props](WebKitSettings* settings) {
        webkit_settings_set_enable_fullscreen(settings, TRUE);
        webkit_settings_set_enable_javascript_markup(settings, props.javascript);
        browsing_webkitgtk::configure_user_agent(settings, props.user_agent, props.desktop_mode);
    };
    WebKitWebView* view = nullptr;
    zub_base::GObjectRef<WebKitUserContentManager> manager;
    zub_spec::Handle handle;
    bool unstarted = false;
    if (auto spare = spare_webkitgtk::take(props.profile)) {
        unstarted = !spare->started;
        view = spare->view;
        manager = zub_base::adopt_object(spare->manager);
        configure(webkit_web_view_get_settings(view));
        handle = gtk.adopt(spare_webkitgtk::holder_of(view));
        g_object_unref(view);
    } else {
        manager = zub_base::adopt_object(webkit_user_content_manager_new());
        auto settings = zub_base::adopt_object(webkit_settings_new());
        configure(settings.get());
        view = storage_webkitgtk::new_view(props.profile, manager.get(), settings.get());
        handle = gtk.adopt(spare_webkitgtk::holder_of(view));
    }
    if (props.transparent) {
        GdkRGBA clear { 0, 0, 0, 0 };
        webkit_web_view_set_background_color(view, &clear);
    }

    // The companion, zoom and page-state observation.
    auto nav = std::make_shared<WebNav>();
    nav->view = view;
    nav->apply(props, node, emit_event);
    if (props.zoom != 1.0)
        storage_webkitgtk::set_page_zoom(view, props.zoom);
    webkitgtk_web::connect(nav);

    // The first navigation.
    std::optional<std::string> first;
    if (!props.inline_site.empty()) {
        auto dir = zub_spec::resource::resolve_asset_dir(props.inline_site);
        if (!dir) {
            ZUB_WARN(webkitgtk_web::LOG_TARGET, "zub-piece-webview: inline site \"{}\" not found in the staged assets",
                     props.inline_site);
        } else {
            auto [page, rest] = split_page(props.inline_page);
            std::string site = props.inline_site;
            std::string base = fmt::format("{}://{}/", resources::SCHEME, "site");
            first = base + site + "/" + page + rest;
            nav->allowed_prefix = base + site + "/";
        }
    } else if (!props.url.empty()) {
        if (props.confine_to_resources && props.resources)
            nav->allowed_prefix = fmt::format("zub-resource://p{}/", props.resources->id());
        first = props.url;
    }

    // The content, then the first load; the tables.
    bool loads = first.has_value();
    if (loads)
        nav->first_page.emplace();
    webkitgtk_web::insert_delegate(view, nav);
    content_webkitgtk::attach(view, manager.get(), props.content, nav->sink, first_load(view, std::move(first)));
    // A ready view's process starts with its first load, or now when there is
    // none yet: none, or one held until the rule lists are in place.
    if (unstarted && (!loads || content_webkitgtk::holding(view)))
        spare_webkitgtk::start(view);
    if (props.store_key != 0)
        webkitgtk_web::insert_session(props.store_key, view);
    return handle;
}

void update(const zub_spec::Handle& handle, const WebPatch& patch)
{
    if (const auto* host = renderer::gtk::get(WebRenderer::Servo); host && host->update && host->update(handle, patch))
        return;
    WebKitWebView* view = view_of(handle);
    if (!view)
        return;
    if (content_webkitgtk::update(view, patch))
        return;
    auto nav = webkitgtk_web::delegate_of(view);
    std::visit(
        [&](const auto& p) {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, WebPatch::Navigate>) {
                content_webkitgtk::navigate(view, [target = hold(view), url = p.url] { webkitgtk_web::load_url(target.get(), url); });
            } else if constexpr (std::is_same_v<P, WebPatch::GoBack>) {
                WebKitWebView* now = spare_webkitgtk::live(view);
                webkitgtk_web::count_navigation(now);
                webkit_web_view_go_back(now);
            } else if constexpr (std::is_same_v<P, WebPatch::GoForward>) {
                WebKitWebView* now = spare_webkitgtk::live(view);
                webkitgtk_web::count_navigation(now);
                webkit_web_view_go_forward(now);
            } else if constexpr (std::is_same_v<P, WebPatch::Stop>) {
                webkitgtk_web::count_navigation(view);
                webkit_web_view_stop_loading(view);
            } else if constexpr (std::is_same_v<P, WebPatch::Reload>) {
                if (!content_webkitgtk::holding(view))
                    webkitgtk_web::reload(view);
            } else if constexpr (std::is_same_v<P, WebPatch::ReloadFromOrigin>) {
                if (!content_webkitgtk::holding(view))
                    webkitgtk_web::reload(view, true);
            } else if constexpr (std::is_same_v<P, WebPatch::Eval>) {
                if (nav && nav->sink.emit)
                    webkitgtk_web::eval(view, p.id, p.script, nav->sink);
            } else if constexpr (std::is_same_v<P, WebPatch::ReportState>) {
                if (nav)
                    webkitgtk_web::refresh_state(*nav);
            } else if constexpr (std::is_same_v<P, WebPatch::SetZoom>) {
                storage_webkitgtk::set_page_zoom(view, p.zoom);
            } else if constexpr (std::is_same_v<P, WebPatch::SetDesktopMode>) {
                // WebKitGTK's content mode is the identity it sends: the page loads again with the other one.
                if (nav && nav->desktop_mode != p.on) {
                    nav->desktop_mode = p.on;
                    if (WebKitSettings* settings = webkit_web_view_get_settings(view))
                        browsing_webkitgtk::configure_user_agent(settings, nav->user_agent, p.on);
                    const char* uri = webkit_web_view_get_uri(view);
                    if (uri && std::string_view(uri) != "about:blank" && !content_webkitgtk::holding(view))
                        webkitgtk_web::reload(view);
                }
            } else if constexpr (std::is_same_v<P, WebPatch::SetJavaScript>) {
                if (nav && nav->javascript != p.on) {
                    nav->javascript = p.on;
                    storage_webkitgtk::set_javascript(view, p.on);
                    webkitgtk_web::reload(view);
                }
            } else if constexpr (std::is_same_v<P, WebPatch::AnswerPrompt>) {
                browsing_webkitgtk::answer_prompt(p.id, p.answer);
            }
        },
        patch.value);
}

void release(const zub_spec::Handle& handle)
{
    if (const auto* host = renderer::gtk::get(WebRenderer::Servo); host && host->release && host->release(handle))
        return;
    WebKitWebView* view = view_of(handle);
    if (!view || webkitgtk_web::is_session_view(view))
        return;
    content_webkitgtk::release(view);
    browsing_webkitgtk::dismiss_prompts(view);
    print_webkitgtk::page_left(view);
    webkitgtk_web::remove_delegate(view);
}

} // namespace

namespace {

// Whether a file can be made and written in the folder.
bool can_write_in(const std::string& folder)
{
    std::string probe = folder + "/.zub-probe-XXXXXX";
    int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return false;
    const std::string block(4096, '\0');
    bool written = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    ::close(fd);
    ::unlink(probe.c_str());
    return written;
}

// The engine's sandbox keeps its files in the runtime folder and ends the
// whole process when it cannot write them there (a full or read-only
// folder). Such a folder is replaced, for this process and the engine's, by
// a private one that goes when the process ends; the display and the bus the
// old one held are named by their full paths.
void keep_runtime_folder_writable()
{
    std::string runtime = zub_base::env::get("XDG_RUNTIME_DIR").value_or("");
    if (!runtime.empty() && can_write_in(runtime))
        return;
    auto temp = zub_base::private_temp_dir();
    std::string own = temp.is_ok() ? (*temp / "runtime").string() : std::string();
    if (own.empty() || (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) || !can_write_in(own)) {
        ZUB_ERROR(IMPL_LOG_TARGET,
                  "the runtime folder {} cannot be written, nor a private one made: web pages "
                  "cannot be shown",
                  runtime.empty() ? "(none)" : runtime);
        return;
    }
    if (!runtime.empty()) {
        if (auto display = zub_base::env::get("WAYLAND_DISPLAY"); display && !display->starts_with("/"))
            ::setenv("WAYLAND_DISPLAY", (runtime + "/" + *display).c_str(), 1);
        if (!zub_base::env::get("DBUS_SESSION_BUS_ADDRESS") && ::access((runtime + "/bus").c_str(), F_OK) == 0)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtime + "/bus").c_str(), 1);
    }
    ::setenv("XDG_RUNTIME_DIR", own.c_str(), 1);
    const std::string named = runtime.empty() ? "(none)" : runtime;
    // GLib keeps the folder it read first; without a runtime folder that is
    // one of the user's own, which serves as well.
    std::string read = g_get_user_runtime_dir();
    if (read != own && !can_write_in(read))
        ZUB_ERROR(IMPL_LOG_TARGET,
                  "the runtime folder {} cannot be written, and was read before {} could take its place", named, own);
    else
        ZUB_WARN(IMPL_LOG_TARGET,
                 "the runtime folder {} cannot be written (full or read-only): the web engine's sandbox uses {}", named,
                 own);
}

} // namespace

zub_spec::Renderer renderer()
{
    keep_runtime_folder_writable();
    spare_webkitgtk::allow();
    zub_spec::Renderer r;
    r.kind = WEBVIEW_KIND;
    r.make = [](zub_spec::Toolkit& toolkit, const std::any& props, zub_spec::NodeId node) {
        const auto* web = std::any_cast<WebProps>(&props);
        if (!web)
            zub_base::fatal(IMPL_LOG_TARGET, "zub renderer: props are not WebProps");
        return make(gtk_of(toolkit), *web, node);
    };
    r.update = [](zub_spec::Toolkit&, const zub_spec::Handle& view, const std::any& change) {
        if (const auto* patch = std::any_cast<WebPatch>(&change))
            update(view, *patch);
    };
    r.measure = zub_spec::render::fill_measure;
    r.release = [](zub_spec::Toolkit&, const zub_spec::Handle& view) { release(view); };
    return r;
}

void set_rule_store_directory(std::optional<std::string> directory)
{
    content_webkitgtk::set_store_directory(std::move(directory));
}

} // namespace webkitgtk

} // namespace zub_piece_webview

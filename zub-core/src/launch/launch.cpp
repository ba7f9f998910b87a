#include <zub_core/launch/launch.hpp>

#include <charconv>
#include <cmath>
#include <memory>
#include <mutex>

#include <zub_base/ascii.hpp>
#include <zub_base/env.hpp>
#include <zub_base/log.hpp>
#include <zub_base/panic.hpp>
#include <zub_core/ambient/ambient.hpp>
#include <zub_core/documents/documents.hpp>
#include <zub_core/edit/edit.hpp>
#include <zub_core/frame/frame.hpp>
#include <zub_core/lifecycle/lifecycle.hpp>
#include <zub_core/logging.hpp>
#include <zub_core/menu/menu.hpp>
#include <zub_core/nav/controller.hpp>
#include <zub_core/nav/navigate.hpp>
#include <zub_core/nav/requests.hpp>
#include <zub_core/present/present.hpp>
#include <zub_core/status/status.hpp>
#include <zub_core/system/system.hpp>
#include <zub_core/autodrive/autodrive.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_core/urls/urls.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_process/ffi_guard.hpp>
#include <zub_process/routes.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/runtime.hpp>

#include "launch/posters.hpp"
#include "tree/debug_form.hpp"

namespace zub_core {

namespace {

constexpr std::string_view TARGET = "zub_core";
namespace ev = zub_spec::events;
using tree::RNode;
using tree::TreeOps;

struct Names {
    std::once_flag once;
    std::string backend;
    std::string key;
    bool set = false;
};

Names& names()
{
    static auto* n = new Names;
    return *n;
}

void set_names_once(std::string_view backend, std::string_view key)
{
    Names& n = names();
    std::call_once(n.once, [&] {
        n.backend = std::string(backend);
        n.key = std::string(key);
        n.set = true;
    });
}

std::optional<double> parse_positive(std::string_view text)
{
    text = zub_base::ascii::trim(text);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || !(value > 0))
        return std::nullopt;
    return value;
}

void send_route(const std::string& route)
{
    tree::with_tree_if_free([&](TreeOps& t) { t.set_route(route); });
}

void launch_route_job()
{
    // The launch deep link, if any, goes first.
    if (std::optional<std::string> deeplink = nav::launch_deeplink()) {
        if (!nav::navigate(*deeplink))
            ZUB_WARN(TARGET, "launch deep link {} did not match a route", tree::debug_quoted(*deeplink));
    }
    // A route request made before launch is dropped: the deep link stands for it.
    static_cast<void>(zub_process::routes::take());
    // The toolkit learns the route the window opens on.
    std::string route = nav::current_route().value_or(std::string());
    tree::with_tree([&](TreeOps& t) { t.set_route(route); });
    // From then on it hears of each change once, at the end of the turn that made it.
    auto last = std::make_shared<std::optional<std::string>>(std::move(route));
    zub_reactive::on_turn_end([last] {
        std::string current = nav::current_route().value_or(std::string());
        if (*last && **last == current)
            return;
        *last = current;
        send_route(current);
    });
}

void register_root_handler(RNode root)
{
    tree::EventHandler handler([root](const zub_spec::Event& event) {
        if (const auto* undo = event.get_if<ev::UndoRedo>()) {
            zub_core::dispatch_undo_invoke(undo->redo);
        } else if (const auto* edit = event.get_if<ev::EditCommand>()) {
            zub_core::dispatch_edit_invoke(edit->op);
        } else if (const auto* resized = event.get_if<ev::WindowResized>()) {
            tree::with_tree([&](TreeOps& t) { t.set_window_size(resized->width, resized->height); });
            ambient::set_window_size_class(root, ambient::resized_size_class(root, resized->width, resized->height));
        } else if (const auto* request = event.get_if<ev::Navigate>()) {
            nav::apply_route_request(request->route);
        }
    });
    tree::with_tree([&](TreeOps& t) { t.on_event(root, std::move(handler)); });
}

void open_launch_arguments()
{
    std::vector<std::string> files;
    for (std::string& argument : documents::take_launch_files()) {
        if (argument.empty())
            continue;
        if (is_url_argument(argument))
            urls::request_open_url(std::move(argument));
        else
            files.push_back(std::move(argument));
    }
    documents::request_open_files(std::move(files));
}

// The launch handler: runs once, when the backend's main window exists and
// before its native loop starts.
void on_launch(std::unique_ptr<zub_spec::Toolkit>& owned, zub_spec::Toolkit& toolkit, const zub_spec::Handle& window,
               double width, double height, RootFn& root_fn)
{
    if (owned.get() != &toolkit)
        zub_base::fatal(TARGET, "zub: the backend's run routine launched with a toolkit other than the one it was given");
    // The toolkit's events go to the pump, and the tree over its main window is installed.
    toolkit.set_event_sink(zub_spec::EventSink(&tree::enqueue_native_event));
    auto tree = std::make_unique<tree::Tree>(std::move(owned), window, width, height);
    RNode root = tree->root_node();
    tree::install_tree(std::move(tree));
    // The platform's motion setting, the window's size class, and a warning for lifecycle
    // handlers registered before the tree that this toolkit never calls.
    note_motion_changed();
    ambient::set_window_size_class(root, zub_spec::SizeClass::for_content(width, height));
    lifecycle::warn_unsupported_registrations();
    // The root answers undo, redo and the edit commands.
    register_root_handler(root);
    // The main window is adopted and the application's content built into it, in a scope of its own.
    zub_reactive::Scope scope = zub_reactive::Scope::root().create_child();
    windows::adopt_initial_window(root, scope);
    scope.enter([&] {
        build::BuildCx cx(root);
        static_cast<void>(build::build(root_fn(), cx));
    });
    // The first layout, at once.
    tree::with_tree([](TreeOps& t) {
        t.mark_layout_dirty();
        t.layout_if_needed();
    });
    // With the catch-up: what the layout raised (a canvas's new size) is
    // handled in this turn, not whenever the tree is next borrowed.
    zub_reactive::on_turn_end([] { tree::try_with_tree([](TreeOps& t) { t.layout_if_needed(); }); });
    // The dock menu, and the platform told whether the application keeps running.
    menu::install_dock_menu();
    status::boot_sync();
    // Files and addresses handed over at launch, delivered on the main queue.
    open_launch_arguments();
    zub_reactive::on_main([] { documents::drain_open_files(); });
    if (std::optional<std::string> url = zub_base::env::get_unicode("ZUB_OPEN_URL"))
        urls::request_open_url(std::move(*url));
    zub_reactive::on_main([] { urls::drain(); });
    // Route changes are reported, the application hears it launched, the launch route
    // is applied, and an automation script (if one is set) starts.
    nav::install_route_notifier();
    lifecycle::dispatch_lifecycle(zub_spec::Lifecycle::DidLaunch);
    zub_reactive::on_main([] { launch_route_job(); });
    if (std::optional<std::string> script = zub_base::env::get_unicode("ZUB_AUTODRIVE"))
        zub_reactive::on_main_delayed(800, [script = std::move(*script)] { autodrive(script); });
}

// Asks the tree for one frame of the window; the toolkit's callback answers
// once and stops.
std::optional<frame::Cancel> request_frame(RNode window, frame::Tick tick)
{
    std::uint64_t id = frame::native::register_callback(frame::native::Callback(std::move(tick)));
    bool asked = tree::try_with_tree([&](TreeOps& t) {
        t.request_frame(window, zub_spec::FrameCallback([id](double timestamp) {
            frame::native::deliver(id, zub_spec::FrameStamp { std::nullopt, timestamp });
            return false;
        }));
    });
    if (!asked) {
        frame::native::cancel(id);
        return std::nullopt;
    }
    return frame::Cancel([id] { frame::native::cancel(id); });
}

} // namespace

void launch_with(Backend backend, zub_spec::WindowOptions options, RootFn root)
{
    if (!backend.toolkit || !backend.platform)
        zub_base::fatal(TARGET, "zub: launch_with needs a toolkit and its platform");
    // Logging and the application's names come first, so that what follows can log.
    init_logging();
    set_names_once(backend.name, backend.key);
    // The window options: the name falls back to the title, and ZUB_WINDOW may set the size.
    if (!options.name && !options.title.empty())
        options.name = options.title;
    options.title = decorate_window_title(options.title);
    if (auto text = zub_base::env::get_unicode("ZUB_WINDOW")) {
        if (auto size = parse_window_size(*text)) {
            options.width = size->width;
            options.height = size->height;
        }
    }
    // The services the framework runs on: launch options, panic recovery across native
    // calls, the platform, the reactive scheduler and spawner, and frame requests.
    windows::set_launch_options(options);
    zub_process::ffi_guard::set_recovery(&zub_reactive::recover_from_panic);
    launch_detail::attach_platform(backend.platform);
    zub_reactive::install_scheduler([] { zub_reactive::on_main([] { zub_reactive::flush_sync(); }); });
    zub_reactive::install_spawner([](zub_async::LocalFuture future) {
        present::TaskHandle handle = present::task(std::move(future));
        return zub_base::UniqueFunction<void()>([handle] { handle.abort(); });
    });
    frame::install_frame_requester(&request_frame);
    // Exit is delivered also when the process ends without the loop returning; then the
    // launch is noted and the application hears it is about to launch.
    if (toolkit_key() != std::string_view("mock"))
        lifecycle::deliver_exit_at_process_exit();
    lifecycle::note_launch(options.name.value_or(std::string()), options.version);
    lifecycle::dispatch_lifecycle(zub_spec::Lifecycle::WillLaunch);
    // The platform runs its loop; the launch handler runs once the main window exists.
    double width = options.width;
    double height = options.height;
    std::unique_ptr<zub_spec::Toolkit> owned = std::move(backend.toolkit);
    zub_spec::Toolkit& toolkit = *owned;
    backend.platform->run(toolkit, options, [&](zub_spec::Toolkit& given, const zub_spec::Handle& window) {
        on_launch(owned, given, window, width, height, root);
    });
    // The loop returned: the application hears it exits, and the platform is let go.
    lifecycle::dispatch_lifecycle(zub_spec::Lifecycle::DidExit);
    launch_detail::detach_platform();
    // The toolkit goes with the tree now, while this thread's state lives: left to the thread's
    // teardown, its widgets' last signals would reach the backend's per-thread tables already
    // destroyed. A mock's tree stays for the caller to inspect; its own teardown drops it.
    if (toolkit_key() != std::string_view("mock"))
        tree::uninstall_tree();
}

std::optional<std::string_view> backend_name()
{
    Names& n = names();
    if (!n.set)
        return std::nullopt;
    return std::string_view(n.backend);
}

std::optional<std::string_view> toolkit_key()
{
    Names& n = names();
    if (!n.set)
        return std::nullopt;
    return std::string_view(n.key);
}

std::optional<zub_spec::WindowSize> parse_window_size(std::string_view text)
{
    std::size_t x = text.find('x');
    if (x == std::string_view::npos)
        return std::nullopt;
    auto width = parse_positive(text.substr(0, x));
    auto height = parse_positive(text.substr(x + 1));
    if (!width || !height)
        return std::nullopt;
    return zub_spec::WindowSize { *width, *height };
}

bool is_url_argument(std::string_view argument)
{
    std::size_t colon = argument.find(':');
    if (colon == std::string_view::npos || colon < 2)
        return false;
    std::string_view scheme = argument.substr(0, colon);
    for (char c : scheme) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-'
            || c == '.';
        if (!ok)
            return false;
    }
    return zub_base::ascii::lower(scheme) != "file";
}

} // namespace zub_core

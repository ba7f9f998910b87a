#include <platform_shell/command_line.hpp>
#include <platform_shell/instance.hpp>
#include <platform_shell/shell.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <zub/zub.hpp>
#include <zub_base/process_info.hpp>
#include <zub_core/logging.hpp>
#include <zub_piece_webview/webkitgtk.hpp>
#include <zub_process/storage.hpp>
#include <zub_toolkit_gtk/gtk.hpp>
#include <zubapp/res.hpp>
#include <zubapp/root.hpp>

void platform_shell::answer_this_command_line()
{
    // Answered before the backend opens the display.
    if (auto answer
        = answer_command_line(zub_base::process_arguments(), zubapp::res::window_options().version.value_or(""))) {
        std::fputs(answer->out.c_str(), stdout);
        std::fputs(answer->err.c_str(), stderr);
        std::fflush(stdout);
        std::exit(answer->status);
    }
}

extern "C" __attribute__((visibility("default"))) void zub_main(void)
{
    // One browser per profile: a later launch opens its addresses in the running one.
    using zub_toolkit_gtk::FirstLaunch;
    zub_toolkit_gtk::Instance instance { platform_shell::instance_id(),
                                         zub_process::storage::BUILT_IN_APP_ID,
                                         { { "new-window", FirstLaunch::MainWindow,
                                             [](std::vector<std::string> addresses) {
                                                 zubapp::open_window(std::move(addresses), zubapp::Privacy::Normal);
                                             } },
                                           { "private-window", FirstLaunch::Opener,
                                             [](std::vector<std::string> addresses) {
                                                 zubapp::open_window(std::move(addresses), zubapp::Privacy::Private);
                                             } } } };
    // Such a launch ends at once: it starts no toolkit and opens no profile,
    // and logs what it did on the log the launch would set up.
    zub_core::init_logging();
    if (zub_toolkit_gtk::hand_over_to_running(instance))
        return;
    // What needs no toolkit (the content blocker's lists made ready) runs
    // beside the toolkit's start.
    zubapp::prepare();
    // The backend is created on the main thread, before anything is built.
    auto gtk = std::make_unique<zub_toolkit_gtk::Gtk>();
    // Pages show through WebKitGTK.
    gtk->renderers().register_renderer(zub_piece_webview::webkitgtk::renderer());
    gtk->set_instance(std::move(instance));
    zub_spec::Platform* platform = gtk.get();
    zub::launch({ std::move(gtk), platform, zub_toolkit_gtk::BACKEND_NAME, zub_toolkit_gtk::TOOLKIT_KEY }, zubapp::res::window_options(),
                [] { return zubapp::root(); });
}

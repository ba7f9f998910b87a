#include <zubapp/root.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <velto_adblock/prefs.hpp>
#include <zub_base/env.hpp>
#include <zub_base/files.hpp>
#include <zub_base/log.hpp>
#include <zub_core/documents/documents.hpp>
#include <zub_core/lifecycle/lifecycle.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/urls/urls.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_piece_webview/webkitgtk.hpp>
#include <zub_pieces/menus/menus.hpp>
#include <zub_process/storage.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_url/url.hpp>
#include <zubapp/adblock.hpp>
#include <zubapp/chrome.hpp>
#include <zubapp/fixtures.hpp>
#include <zubapp/menus.hpp>
#include <zubapp/settings.hpp>
#include <zubapp/start.hpp>
#include <zubapp/store.hpp>

#include "browser/session.hpp"
#include "browser/windows.hpp"
#include "store/open.hpp"

namespace zubapp {

bool open_url(const browser::Browser& browser, std::string_view url)
{
    auto parsed = zub_url::Url::parse(url);
    if (!parsed)
        return false;
    std::string_view scheme = parsed.value().scheme();
    if (scheme != "http" && scheme != "https")
        return false;
    browser.open_seed(browser::Seed { .url = std::string(url) }, browser::Selection::Selected, std::nullopt);
    return true;
}

namespace {

// A file the system asks to open, as the address a tab loads.
std::string file_address(const std::string& item)
{
    if (item.starts_with("file:"))
        return item;
    std::error_code ignored;
    std::string path = std::filesystem::absolute(item, ignored).lexically_normal().string();
    std::string out = "file://";
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
        out += plain ? std::string(1, static_cast<char>(c)) : fmt::format("%{:02X}", c);
    }
    return out;
}

// Every build is a window with its own model.
// The profile is the user's alone. Its folders are made 0700 before anything
// writes there; what an earlier run left open to other users (the library's
// WAL, the preferences, the icons of visited sites) is closed on a thread of
// its own, so a large cache does not hold the first window. What the
// engine's processes write later is the user's alone too: they inherit the
// process's mask.
void keep_profile_private()
{
    ::umask(077);
    std::vector<std::filesystem::path> folders;
    for (const auto& dir :
         { zub_process::storage::data_dir(), zub_process::storage::config_dir(), zub_process::storage::cache_dir() })
        if (dir && zub_base::create_private_directories(*dir).is_ok())
            folders.push_back(*dir);
    std::thread([folders = std::move(folders)] {
        for (const auto& folder : folders)
            if (std::size_t closed = zub_base::make_private(folder))
                zub_base::log::write(zub_base::log::Level::Info, "zubapp",
                                     fmt::format("closed {} entries of {} to other users", closed, folder.string()));
    }).detach();
}

zub_core::build::AnyPiece window_piece()
{
    return browser::Browser::scoped([](const browser::Browser& browser) {
        // One menu bar for every window: it follows the focus, and a window
        // closing leaves it working for the others.
        zub_pieces::menus::app_menu([] {
            auto target = browser::detail::acting_window();
            return target ? menus(*target) : std::vector<zub_pieces::menus::MenuEntry> {};
        });
        zub_core::urls::on_open_url([browser](std::string_view url) {
            // What the system opens goes to the focused window; the others leave it to that one.
            if (auto focused = browser::Browser::focused(); focused && focused->next_key.key() != browser.next_key.key())
                return false;
            return open_url(browser, url);
        });
        // Another program may have written the library while the focus was elsewhere.
        zub_reactive::watch([] { return zub_core::windows::focus_revision().get(); }, [](std::uint64_t, std::uint64_t) { store::check_external(); });
        return zub_core::build::AnyPiece(zub_core::build::PieceFn([browser](zub_core::build::BuildCx& cx) {
            auto built = zub_core::build::build(chrome::window(browser), cx);
            // A window that opens without a page is for typing an address;
            // one that opens on a page gives the page the keys, so that
            // Space and the arrows scroll it.
            auto cur = browser.current_untracked();
            if (!cur || !zub_reactive::untrack([&] { return cur->has_page(); })) {
                browser.omnibox.editing.set(true);
                // No page to wait for.
                start::settled();
            } else
                browser.omnibox.page_focus.set(true);
            return built;
        }));
    });
}

} // namespace

void prepare()
{
    static std::once_flag once;
    std::call_once(once, [] {
        keep_profile_private();
        // Fixture mode is settled first: everything after it asks whether it is on.
        fixtures::install();
        // A scripted run chooses its blocking level for the run alone, and only in
        // fixture mode: the stored level stays as the user left it.
        if (fixtures::active()) {
            auto level = zub_base::env::get_unicode("VELTO_BLOCKING");
            velto_adblock::prefs::set_run_level(
                velto_adblock::prefs::blocking_override(true, level ? level->c_str() : nullptr));
        }
        adblock::create();
        // The session a first window restores, read beside the toolkit's start.
        if (!fixtures::active())
            browser::session::read_ahead();
    });
}

zub_core::build::AnyPiece root()
{
    prepare();
    // The content blocker.
    adblock::install();
    // The settings.
    settings::install();
    // The main window's first page, or the address typed on its start page,
    // finds its web process started while the window is being built.
    zub_piece_webview::webkitgtk::keep_view_ready(zub_piece_webview::WebProfile::default_profile());
    // Opens the library once for the process; nobody waits for it.
    std::thread([] { static_cast<void>(store::worker()); }).detach();
    // However the program ends (Quit, a signal, the last window), the library
    // finishes the writes already asked of it (the worker takes jobs in
    // order) and notes that it was closed cleanly.
    zub_core::lifecycle::on_lifecycle(zub_spec::Lifecycle::WillTerminate, [] {
        auto drained = store::detail::close_cleanly(store::worker()).wait();
        if (drained.is_error())
            zub_base::log::write(zub_base::log::Level::Warn, "zubapp", "the library's last writes could not finish: " + drained.error().display());
    });
    // Files the system opens (a page on disk) become tabs of the focused window.
    zub_core::documents::set_open_files_handler([](const std::vector<std::string>& batch) {
        if (auto browser = browser::Browser::focused())
            for (const auto& item : batch)
                browser->open_seed(browser::Seed { .url = file_address(item) }, browser::Selection::Selected,
                                   std::nullopt);
    });
    // Every build is a window with its own model; File ▸ New Window builds another.
    zub_core::windows::register_new_window([] { return window_piece(); });
    return window_piece();
}

void open_window(std::vector<std::string> addresses, Privacy privacy)
{
    bool is_private = privacy == Privacy::Private;
    std::vector<browser::Seed> seeds;
    for (auto& address : addresses)
        seeds.push_back(browser::Seed { .url = std::move(address), .is_private = is_private });
    if (seeds.empty() && is_private)
        seeds.push_back(browser::Seed { .is_private = true }); // the private start page
    browser::session::start_next_window_with(std::move(seeds));
    // Asked before the program's first window is built: that window is this one.
    if (!zub_core::tree::has_tree())
        return;
    if (!zub_core::windows::open_new_window()) {
        // No new-window builder is registered: a window of the launch's size with the same content.
        auto launch = zub_core::windows::launch_options();
        zub_core::windows::WindowOptions options;
        if (launch) {
            options.title = launch->title;
            options.min_size = launch->min_size;
            options.name = launch->name;
            options.version = launch->version;
            options.width = launch->width;
            options.height = launch->height;
        }
        zub_core::windows::open_window(std::move(options), zub_core::windows::ContentFn([] { return window_piece(); }));
    }
    // A window that could not be built leaves nothing for the next one.
    browser::session::start_next_window_with({});
}

} // namespace zubapp

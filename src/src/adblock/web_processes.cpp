#include "adblock/web_processes.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include <zub_base/files.hpp>
#include <zub_base/process_info.hpp>
#include <zub_piece_webview/webkitgtk.hpp>
#include <zubapp/adblock.hpp>
#include <zubapp/fixtures.hpp>

namespace zubapp::adblock {

void hand_to_web_processes(const velto_adblock::AdBlock& blocker)
{
    zub_piece_webview::webkitgtk::RequestDecider decider;
    // Installed, the module is beside the program; in the build, in the blocker's own folder beside the program's.
    const std::filesystem::path name = VELTO_DECIDER_MODULE;
    decider.module = zub_base::beside_executable(
                         name, zub_base::beside_executable(std::filesystem::path("../velto-adblock") / name, name))
                         .lexically_normal()
                         .string();
    decider.prefix = "velto_decider";
    auto provider = zubapp::fixtures::provider();
    decider.config = blocker.decider_config(provider ? std::optional(std::string(provider->base_url())) : std::nullopt);
    // While the level's engine is being made the decider would allow every request: the first pages wait
    // for it. Lists still to be downloaded, a failed compile and blocking off hold nothing.
    decider.ready = blocker.status().kind != velto_adblock::Status::Kind::Loading;
    // Blocking off everywhere: the web processes leave the module unloaded, which their first page would wait for.
    decider.idle = blocker.settings().active_levels().empty();
    // The blocker's whole folder: the engine files of levels compiled later
    // are there too, and the sandbox paths of web processes are fixed once,
    // for paths that exist.
    (void)zub_base::create_private_directories(blocker.dir());
    decider.files.push_back(blocker.dir().string());
    for (const auto& file : blocker.decider_files()) {
        auto [dir_end, file_end] = std::mismatch(blocker.dir().begin(), blocker.dir().end(), file.begin(), file.end());
        if (dir_end != blocker.dir().end())
            decider.files.push_back(file.string());
    }
    zub_piece_webview::webkitgtk::set_request_decider(std::move(decider));
    zub_piece_webview::webkitgtk::on_request_filter_failure(
        [](const std::string& why) { signals().filter_failure.set(why); });
}

} // namespace zubapp::adblock

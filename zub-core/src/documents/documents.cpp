#include <zub_core/documents/documents.hpp>

#include <atomic>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include <zub_base/process_info.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/urls/urls.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/runtime.hpp>

#include "tree/thread_state.hpp"

namespace zub_core::documents {

namespace {

struct Queue {
    std::mutex mutex;
    std::deque<std::vector<std::string>> batches;
};

// Leaked: any thread may queue until the process ends.
Queue& queue()
{
    static auto* q = new Queue;
    return *q;
}

std::atomic<bool> g_taken { false };

struct Handler {
    FilesHandler handler;
};
using Tls = zub_core::detail::ThreadState<Handler>;

// A scheme of at least two characters before the first ':' (one letter is a drive).
bool looks_like_url(std::string_view item)
{
    std::size_t colon = item.find(':');
    if (colon == std::string_view::npos || colon < 2)
        return false;
    for (char c : item.substr(0, colon)) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-'
            || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

bool is_regular_file(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

std::vector<std::string> walk(const std::vector<std::string>& args, std::size_t from)
{
    std::vector<std::string> out;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--zub-open-files") {
            out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (arg == "--zub-open-url" || arg == "--zub-open-file") {
            if (i + 1 < args.size())
                out.push_back(args[++i]);
            continue;
        }
        if (arg.starts_with('-'))
            continue;
        if (arg.find("://") != std::string::npos || is_regular_file(arg))
            out.push_back(arg);
    }
    return out;
}

} // namespace

void request_open_files(std::vector<std::string> items)
{
    std::vector<std::string> kept;
    for (auto& item : items) {
        if (item.empty())
            continue;
        if (looks_like_url(item) && !item.starts_with("file:") && !std::filesystem::path(item).is_absolute()) {
            urls::request_open_url(item);
            continue;
        }
        kept.push_back(std::move(item));
    }
    if (kept.empty())
        return;
    {
        auto& q = queue();
        std::lock_guard lock(q.mutex);
        q.batches.push_back(std::move(kept));
    }
    if (zub_reactive::has_main_poster())
        zub_reactive::on_main([] { drain_open_files(); });
}

void drain_open_files()
{
    for (;;) {
        FilesHandler handler = Tls::get("zub_core::documents").handler;
        if (!handler)
            return; // batches wait for a handler
        std::vector<std::string> batch;
        {
            auto& q = queue();
            std::lock_guard lock(q.mutex);
            if (q.batches.empty())
                return;
            batch = std::move(q.batches.front());
            q.batches.pop_front();
        }
        handler(batch);
    }
}

void set_open_files_handler(FilesHandler handler)
{
    Tls::get("zub_core::documents").handler = std::move(handler);
    drain_open_files();
}

std::vector<std::string> take_launch_files()
{
    if (g_taken.exchange(true))
        return {};
    return walk(zub_base::process_arguments(), 1);
}

void forward_launch_args(const std::vector<std::string>& args)
{
    request_open_files(walk(args, 0));
    std::optional<windows::WindowHandle> window = windows::focused_window();
    if (!window)
        window = windows::initial_window();
    if (window)
        window->focus();
}

} // namespace zub_core::documents

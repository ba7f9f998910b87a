#include <zubapp/downloads.hpp>

#include <filesystem>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <velto_model/tabs.hpp>
#include <zub_async/task.hpp>
#include <zub_base/log.hpp>
#include <zub_base/utf8.hpp>
#include <zub_core/present/present.hpp>
#include <zub_piece_webview/downloads.hpp>
#include <zub_pieces/dialogs/dialogs.hpp>
#include <zubapp/fixtures.hpp>
#include <zubapp/res.hpp>

#include "lib/stored.hpp"

namespace zubapp::downloads {

namespace {

constexpr std::string_view TARGET = "zubapp::downloads";

using zub_piece_webview::browsing::DownloadEvent;
using zub_piece_webview::browsing::DownloadRequest;
using zub_piece_webview::browsing::DownloadResponder;
using velto_model::tabs::format_bytes;

thread_local std::optional<zub_reactive::Signal<std::vector<Download>>> LIST;

// One progress event applied to the entry it names.
void apply(std::uint64_t id, const DownloadEvent& event)
{
    if (const auto* progress = std::get_if<DownloadEvent::Progress>(&event.value)) {
        update(id, [&](Download& d) {
            d.received = progress->received;
            if (progress->total)
                d.total = progress->total;
        });
    } else if (const auto* finished = std::get_if<DownloadEvent::Finished>(&event.value)) {
        update(id, [&](Download& d) {
            d.state = Download::Done {};
            d.location = finished->path;
            std::string last = std::filesystem::path(finished->path).filename().string();
            if (!finished->path.starts_with("content:") && !last.empty() && zub_base::utf8::is_valid(last))
                d.name = last;
            if (!(d.received == 0 && d.total))
                d.total = d.received;
        });
        save(list_signal().get_untracked());
    } else if (const auto* failed = std::get_if<DownloadEvent::Failed>(&event.value)) {
        update(id, [&](Download& d) { d.state = Download::Failed { failed->message }; });
    }
}

zub_async::Task<void> offer_task(DownloadRequest request, DownloadResponder responder,
                                 zub_reactive::Signal<std::optional<library::Pane>> pane, velto_model::Privacy privacy)
{
    // The user confirms the download, seeing its name and size.
    auto dialog = zub_pieces::dialogs::confirm(res::str::download_confirm(request.name)).confirm_label(res::str::download());
    if (request.size)
        dialog = std::move(dialog).message(format_bytes(*request.size));
    bool accepted = co_await std::move(dialog).present();
    if (!accepted) {
        std::move(responder).cancel();
        co_return;
    }
    // The download enters the list, newest first.
    std::uint64_t id = responder.id();
    list_signal().update([&](std::vector<Download>& all) {
        all.insert(all.begin(),
                   Download { id, request.name, request.url, "", 0, request.size, Download::Running {}, privacy });
    });
    // Events arrive on the main thread, one at a time.
    zub_piece_webview::browsing::DownloadHandler handler([id](const DownloadEvent& event) { apply(id, event); });
    if (auto dir = zubapp::fixtures::downloads_dir(); dir && zubapp::fixtures::active()) {
        std::string name = zub_piece_webview::browsing::sanitize_file_name(request.name, "download");
        std::move(responder).save_to(zub_piece_webview::browsing::unused_path(*dir, name).string(), std::move(handler));
    } else {
        std::move(responder).save_to_downloads(request.name, std::move(handler));
    }
    // The library shows the downloads.
    pane.set(library::Pane::Downloads);
}

// Tracks the keys of each object being read, so a key given twice is caught.
struct DuplicateKeys {
    std::vector<std::set<std::string>> open;
    bool found = false;
};

std::optional<std::uint64_t> unsigned_of(const nlohmann::json& value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

std::optional<Download> entry_of(const nlohmann::json& item)
{
    if (!item.is_object())
        return std::nullopt;
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = item.find(key);
        if (it == item.end() || !it->is_string())
            return std::nullopt;
        return it->get<std::string>();
    };
    auto number = [&](const char* key) -> std::optional<std::uint64_t> {
        auto it = item.find(key);
        return it == item.end() ? std::nullopt : unsigned_of(*it);
    };
    Download d;
    auto id = number("id");
    auto name = text("name");
    auto url = text("url");
    auto location = text("location");
    auto received = number("received");
    if (!id || !name || !url || !location || !received)
        return std::nullopt;
    d.id = *id;
    d.name = std::move(*name);
    d.url = std::move(*url);
    d.location = std::move(*location);
    d.received = *received;
    if (auto total = item.find("total"); total != item.end() && !total->is_null()) {
        auto n = unsigned_of(*total);
        if (!n)
            return std::nullopt;
        d.total = *n;
    }
    auto state = item.find("state");
    if (state == item.end())
        return std::nullopt;
    if (state->is_string() && *state == "Running")
        d.state = Download::Running {};
    else if (state->is_string() && *state == "Done")
        d.state = Download::Done {};
    else if (state->is_object() && state->size() == 1 && state->contains("Failed") && state->at("Failed").is_string())
        d.state = Download::Failed { state->at("Failed").get<std::string>() };
    else
        return std::nullopt;
    return d;
}

} // namespace

std::string Download::status() const
{
    if (running()) {
        if (total && *total != 0)
            return res::str::download_progress(format_bytes(received), format_bytes(*total)).format();
        return format_bytes(received);
    }
    if (std::holds_alternative<Done>(state))
        return format_bytes(total.value_or(received));
    const auto& failed = std::get<Failed>(state);
    return failed.message == "canceled" ? res::str::download_canceled().format() : res::str::download_failed().format();
}

zub_reactive::Signal<std::vector<Download>> list_signal()
{
    if (!LIST)
        LIST = zub_reactive::Signal<std::vector<Download>>::global(restore());
    return *LIST;
}

void offer(DownloadRequest request, DownloadResponder responder,
           zub_reactive::Signal<std::optional<library::Pane>> pane, velto_model::Privacy privacy)
{
    // When the executor no longer takes tasks, the dropped responder declines the download.
    zub_core::present::task(offer_task(std::move(request), std::move(responder), pane, privacy));
}

void update(std::uint64_t id, zub_base::UniqueFunction<void(Download&)> change)
{
    auto list = list_signal();
    bool found = list.with_untracked([&](const std::vector<Download>& all) {
        return std::any_of(all.begin(), all.end(), [&](const Download& d) { return d.id == id; });
    });
    if (!found)
        return;
    list.update([&](std::vector<Download>& all) {
        for (auto& d : all)
            if (d.id == id) {
                change(d);
                break;
            }
    });
}

std::string to_json(const std::vector<Download>& list)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& d : list) {
        nlohmann::ordered_json item = nlohmann::ordered_json::object();
        item["id"] = d.id;
        item["name"] = d.name;
        item["url"] = d.url;
        item["location"] = d.location;
        item["received"] = d.received;
        item["total"] = d.total ? nlohmann::ordered_json(*d.total) : nlohmann::ordered_json(nullptr);
        if (d.running())
            item["state"] = "Running";
        else if (std::holds_alternative<Download::Done>(d.state))
            item["state"] = "Done";
        else
            item["state"] = nlohmann::ordered_json { { "Failed", std::get<Download::Failed>(d.state).message } };
        out.push_back(std::move(item));
    }
    return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
}

std::optional<std::vector<Download>> from_json(std::string_view text)
{
    DuplicateKeys keys;
    nlohmann::json::parser_callback_t check = [&keys](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        switch (event) {
        case nlohmann::json::parse_event_t::object_start:
            keys.open.emplace_back();
            break;
        case nlohmann::json::parse_event_t::object_end:
            if (!keys.open.empty())
                keys.open.pop_back();
            break;
        case nlohmann::json::parse_event_t::key:
            if (!keys.open.empty() && !keys.open.back().insert(parsed.get<std::string>()).second)
                keys.found = true;
            break;
        default:
            break;
        }
        return true;
    };
    nlohmann::json document = nlohmann::json::parse(text, check, false);
    if (document.is_discarded() || keys.found || !document.is_array())
        return std::nullopt;
    std::vector<Download> out;
    for (const auto& item : document) {
        auto entry = entry_of(item);
        if (!entry)
            return std::nullopt;
        out.push_back(std::move(*entry));
    }
    return out;
}

void save(const std::vector<Download>& list)
{
    if (zubapp::fixtures::active())
        return;
    std::vector<Download> done;
    for (const auto& d : list) {
        if (done.size() == SAVED_LIMIT)
            break;
        if (std::holds_alternative<Download::Done>(d.state) && d.privacy == velto_model::Privacy::Normal)
            done.push_back(d);
    }
    std::string text;
    try {
        text = to_json(done);
    } catch (const nlohmann::json::exception& e) {
        zub_base::log::write(zub_base::log::Level::Warn, TARGET, fmt::format("the downloads could not be written: {}", e.what()));
        return;
    }
    stored::set(KEY, text);
}

std::vector<Download> restore()
{
    if (zubapp::fixtures::active())
        return {};
    auto text = stored::get(KEY);
    if (!text)
        return {};
    auto list = from_json(*text);
    if (!list) {
        // The next save writes over the key: keep what could not be read.
        stored::move_aside(KEY, *text, TARGET);
        return {};
    }
    for (std::size_t i = 0; i < list->size(); ++i)
        (*list)[i].id = ~static_cast<std::uint64_t>(i);
    return std::move(*list);
}

void dismiss(const Download& download)
{
    if (download.running()) {
        // The web view then ends it with Failed "canceled".
        zub_piece_webview::browsing::cancel_download(download.id);
        return;
    }
    list_signal().update([&](std::vector<Download>& all) { std::erase_if(all, [&](const Download& d) { return d.id == download.id; }); });
    save(list_signal().get_untracked());
}

void clear()
{
    list_signal().update([](std::vector<Download>& all) { std::erase_if(all, [](const Download& d) { return !d.running(); }); });
    save(list_signal().get_untracked());
}

bool any_finished()
{
    return list_signal().with([](const std::vector<Download>& all) {
        return std::any_of(all.begin(), all.end(), [](const Download& d) { return !d.running(); });
    });
}

} // namespace zubapp::downloads

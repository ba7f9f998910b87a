#include "adblock/rules.hpp"

#include <map>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <velto_adblock/records.hpp>
#include <velto_model/address.hpp>
#include <zub_async/blocking.hpp>
#include <zub_base/log.hpp>
#include <zub_core/present/present.hpp>
#include <zub_piece_webview/webkitgtk.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_url/url.hpp>
#include <zubapp/fixtures.hpp>
#include <zubapp/start.hpp>

namespace zubapp::adblock {

namespace {

// Main thread only; never borrowed across a wait.
thread_local std::map<Level, std::vector<ContentRuleList>> RULES;
thread_local std::set<Level> BUILDING;

// The hiding channel's answer for a page nothing on can be hidden.
constexpr std::string_view NOTHING_TO_HIDE = R"({"generichide":true,"hide":[]})";

bool differ(const std::vector<ContentRuleList>* old, const std::vector<ContentRuleList>& now)
{
    if (!old)
        return true;
    if (old->empty() != now.empty())
        return true;
    if (old->empty())
        return false;
    return old->front().version != now.front().version;
}

zub_async::Task<void> refresh(AdBlock blocker, Level level)
{
    Settings settings = blocker.settings();
    if (auto lists = co_await export_rules(blocker, settings, level))
        if (detail::store_rules(level, std::move(*lists)))
            signals().version.update([](std::uint64_t& v) { ++v; });
    BUILDING.erase(level);
}

// A start that compiles the lists gives the engine's compile of the rules
// the cores its first page needs; meanwhile the web processes' request
// filter blocks alone. Without that filter the rules are all there is.
void start_refresh(const Level& level)
{
    if (!BUILDING.insert(level).second)
        return;
    auto go = [level] {
        if (auto blocker = engine())
            zub_core::present::task(refresh(*blocker, level));
        else
            BUILDING.erase(level);
    };
    if (zub_reactive::untrack([] { return signals().filter_failure.get(); }))
        go();
    else
        start::after_settled(go);
}

} // namespace

namespace detail {

bool store_rules(const Level& level, std::vector<ContentRuleList> lists)
{
    auto it = RULES.find(level);
    bool changed = differ(it == RULES.end() ? nullptr : &it->second, lists);
    // The same export again keeps the texts every view already holds: one copy for all tabs.
    if (changed || it == RULES.end())
        RULES.insert_or_assign(level, std::move(lists));
    return changed;
}

bool building(const Level& level) { return BUILDING.contains(level); }

bool rules_in_hand(const Level& level)
{
    if (level.is_off())
        return true;
    auto blocker = engine();
    if (!blocker)
        return false;
    if (auto it = RULES.find(level); it != RULES.end() && !it->second.empty())
        return true;
    start_refresh(level);
    return false;
}

} // namespace detail

Level level_for(std::string_view address)
{
    // Read for their changes only.
    static_cast<void>(signals().version.get());
    static_cast<void>(velto_adblock::prefs::LEVEL.signal().get());
    auto blocker = engine();
    if (blocker)
        if (auto site = velto_model::address::site(address))
            return blocker->level_for(*site);
    return zub_reactive::untrack([] { return velto_adblock::prefs::global_level(); });
}

std::vector<ContentRuleList> content_rules(std::string_view address)
{
    Level level = level_for(address);
    auto blocker = engine();
    if (!blocker || level.is_off())
        return {};
    auto it = RULES.find(level);
    std::vector<ContentRuleList> cached = it == RULES.end() ? std::vector<ContentRuleList>() : it->second;
    start_refresh(level);
    return cached;
}

zub_async::Task<std::optional<std::vector<ContentRuleList>>> export_rules(AdBlock blocker, Settings settings, Level level)
{
    auto exported = co_await blocker.content_rules_for(std::move(settings), level);
    if (!exported.is_ok()) {
        zub_base::log::write(zub_base::log::Level::Warn, TARGET,
                             fmt::format("content rules for {} unavailable: {}", level.name(), exported.error().text()));
        co_return std::nullopt;
    }
    const velto_adblock::ContentRules& rules = exported.value();
    // Every web process asks for the rules: they are told of once per change.
    static std::map<std::string, std::pair<std::string, std::size_t>> told; // main thread only
    auto said = std::pair(std::string(rules.version), rules.lists.size());
    if (auto [at, fresh] = told.try_emplace(std::string(level.name()), said); fresh || at->second != said) {
        at->second = said;
        zub_base::log::write(
            zub_base::log::Level::Info, TARGET,
            fmt::format("content rules for {}: version {}, {} lists", level.name(), rules.version, rules.lists.size()));
    }
    // The version names the texts: those in hand are not read again.
    if (auto it = RULES.find(level); it != RULES.end() && !it->second.empty() && it->second.front().version == rules.version
        && it->second.size() == rules.lists.size())
        co_return it->second;
    // Megabytes of text: read on the pool, while the window paints its first page.
    using Texts = std::vector<zub_base::Result<std::string, std::string>>;
    auto read_all = [](const std::vector<velto_adblock::ContentRuleList>& lists) {
        Texts texts;
        texts.reserve(lists.size());
        for (const auto& list : lists)
            texts.push_back(list.read_json());
        return texts;
    };
    auto job = zub_async::spawn_blocking([read_all, lists = rules.lists] { return read_all(lists); });
    auto pooled = co_await job;
    // No pool thread to read them: this one does.
    Texts texts = pooled.is_ok() ? std::move(pooled).value() : read_all(rules.lists);
    std::vector<ContentRuleList> out;
    for (std::size_t i = 0; i < rules.lists.size(); ++i) {
        const auto& list = rules.lists[i];
        // A rules file that cannot be read is left out, and said so.
        auto& text = texts[i];
        if (text.is_ok())
            out.emplace_back(list.identifier, rules.version, std::move(text).value());
        else
            zub_base::log::write(zub_base::log::Level::Warn, TARGET,
                                 fmt::format("content rules for {}: {} left out: {}", level.name(), list.identifier, text.error()));
    }
    co_return out;
}

bool Filter::decide(const zub_piece_webview::content::SubresourceRequest& request) const
{
    bool fixtures = zubapp::fixtures::active();
    std::string url = fixtures ? zubapp::fixtures::to_logical(request.url) : std::string(request.url);
    std::string page;
    if (request.page_url)
        page = fixtures ? zubapp::fixtures::to_logical(*request.page_url) : std::string(*request.page_url);
    velto_adblock::RequestInfo info { url, page, velto_adblock::blocker_kind(request.kind), request.main_frame };
    if (request.main_frame)
        info.kind = velto_adblock::ResourceKind::Document;
    return m_blocker.decide(info).blocked;
}

std::optional<std::string> script_message(const zub_piece_webview::content::ScriptMessage& message)
{
    auto value = nlohmann::json::parse(message.payload, nullptr, false);
    if (!value.is_object() || !value.contains("url") || !value["url"].is_string())
        return std::nullopt;
    const bool page = value.contains("type") && value["type"] == "page";
    auto blocker = engine();
    // Without a blocker no page can be hidden: the script is told so and
    // stops noting the page's names.
    if (!blocker)
        return page ? std::optional<std::string>(NOTHING_TO_HIDE) : std::nullopt;
    // The page names its address itself: a page, or a frame inside another
    // site's page, that named another site's would read the hiding rules the
    // user keeps for it. The message carries the sending frame's own origin;
    // a claim outside it gets no answer.
    const std::string url = value["url"].get<std::string>();
    auto claimed = zub_url::Url::parse(url);
    // A frame whose own address has no origin (about:blank, data:) is never
    // answered, so it need not watch itself either.
    if (page && claimed.is_ok() && claimed->origin() == "null")
        return std::string(NOTHING_TO_HIDE);
    auto document = zub_url::Url::parse(message.origin);
    if (claimed.is_error() || document.is_error() || claimed->origin() == "null"
        || claimed->origin() != document->origin())
        return std::nullopt;
    if (zubapp::fixtures::active())
        value["url"] = zubapp::fixtures::to_logical(url);
    // Written again, so the blocker reads the very address that was checked.
    return blocker->handle_script_message(value.dump());
}

void note_blocked(zub_reactive::Signal<std::size_t> counter, const std::vector<zub_piece_webview::content::BlockedLoad>& loads)
{
    counter.update([&](std::size_t& n) { n += loads.size(); });
}

} // namespace zubapp::adblock

#include <zubapp/settings.hpp>

#include <vector>

#include <velto_model/address.hpp>
#include <zub_base/parse.hpp>

#include "settings/checks.hpp"

namespace zubapp::settings {

namespace {

std::string empty() { return {}; }
std::string duckduckgo() { return "duckduckgo"; }
std::string standard_agent() { return "default"; }
bool yes() { return true; }
bool no() { return false; }
std::int64_t zero() { return 0; }
std::int64_t hundred() { return 100; }

// A line feed ends a line (a carriage return just before it is dropped): a
// final one starts no empty line, and an empty text holds no lines.
std::vector<std::string_view> zoom_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return lines;
}

} // namespace

const Pref<std::string> SEARCH_ENGINE { "velto.search.engine", &duckduckgo };
const Pref<std::string> CUSTOM_SEARCH { "velto.search.custom", &empty };
const Pref<bool> SUGGESTIONS { "velto.search.suggestions", &yes };
const Pref<bool> LIBRARY_SUGGESTIONS { "velto.search.library", &yes };
const Pref<std::string> HOME_PAGE { "velto.home", &empty };
const Pref<bool> SHOW_FREQUENT { "velto.start.frequent", &yes };
const Pref<bool> RESTORE_TABS { "velto.tabs.restore", &yes };
const Pref<std::int64_t> CLOSE_TABS_DAYS { "velto.tabs.close_after", &zero };
const Pref<bool> ADDRESS_AT_TOP { "velto.address.top", &no };
const Pref<bool> OPEN_IN_BACKGROUND { "velto.links.background", &no };
const Pref<bool> FULL_ADDRESS { "velto.address.full", &no };
const Pref<bool> UPGRADE_HTTPS { "velto.https.upgrade", &yes };
const Pref<std::int64_t> PAGE_ZOOM { "velto.zoom", &hundred };
const Pref<std::string> SITE_ZOOM { "velto.sites.zoom", &empty };
const Pref<std::string> USER_AGENT { "velto.sites.user_agent", &standard_agent };
const Pref<std::string> USER_AGENT_CUSTOM { "velto.sites.user_agent.custom", &empty };
const Pref<bool> DESKTOP_SITES { "velto.sites.desktop", &no };
const Pref<bool> JAVASCRIPT { "velto.sites.javascript", &yes };

velto_model::search::Engine engine()
{
    std::string id = SEARCH_ENGINE.signal().get();
    std::string custom = CUSTOM_SEARCH.signal().get();
    return velto_model::search::Engine::resolve(id, custom);
}

std::string engine_name(const velto_model::search::Engine& engine)
{
    if (const auto* row = engine.row())
        return std::string(row->name);
    return engine.host().value_or(std::string());
}

zub_piece_webview::browsing::UserAgent user_agent()
{
    using zub_piece_webview::browsing::UserAgent;
    std::string id = USER_AGENT.signal().get();
    std::string custom = USER_AGENT_CUSTOM.signal().get();
    // A control character would end or split the request header.
    if (id == "custom" && detail::custom_agent_refused(custom))
        return UserAgent::default_agent();
    auto choice = velto_model::address::user_agent_choice(id, custom);
    switch (choice.kind()) {
    case velto_model::address::UserAgentChoice::Kind::WebEngine: return UserAgent::engine();
    case velto_model::address::UserAgentChoice::Kind::Agent: return UserAgent::custom(choice.text());
    case velto_model::address::UserAgentChoice::Kind::Default: break;
    }
    return UserAgent::default_agent();
}

bool detail::home_page_refused(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") != std::string_view::npos && !velto_model::address::home_page(text);
}

bool detail::custom_agent_refused(std::string_view text)
{
    std::size_t first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos)
        return false;
    std::size_t last = text.find_last_not_of(" \t\r\n\f\v");
    for (unsigned char c : text.substr(first, last - first + 1))
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

std::optional<std::string> home_url() { return velto_model::address::home_page(HOME_PAGE.signal().get_untracked()); }

std::int64_t site_zoom(std::string_view site)
{
    std::string text = SITE_ZOOM.signal().get_untracked();
    for (std::string_view line : zoom_lines(text)) {
        if (!line.starts_with(site) || line.size() <= site.size() || line[site.size()] != '=')
            continue;
        if (auto zoom = zub_base::parse::decimal<std::int64_t>(line.substr(site.size() + 1)))
            return *zoom;
    }
    return PAGE_ZOOM.signal().get_untracked();
}

void remember_site_zoom(std::string_view site, std::int64_t zoom)
{
    auto signal = SITE_ZOOM.signal();
    std::string text = signal.get_untracked();
    std::string out;
    bool first = true;
    auto append = [&](std::string_view line) {
        if (!first)
            out += '\n';
        out += line;
        first = false;
    };
    for (std::string_view line : zoom_lines(text)) {
        std::size_t eq = line.find('=');
        if (eq != std::string_view::npos && line.substr(0, eq) == site)
            continue;
        append(line);
    }
    if (zoom != PAGE_ZOOM.signal().get_untracked())
        append(std::string(site) + "=" + std::to_string(zoom));
    signal.set_if_changed(std::move(out));
}

} // namespace zubapp::settings

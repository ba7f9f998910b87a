#include <velto_adblock/prefs.hpp>

#include <algorithm>
#include <set>

#include <velto_model/address.hpp>
#include <zub_base/log.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_localization/state.hpp>
#include <zub_reactive/reactive.hpp>

#include "../catalog/json_forms.hpp"

namespace velto_adblock::prefs {

using detail::json;
using zub_part_preferences::typed::Pref;

namespace {
std::string light_text() { return "light"; }
std::string empty_text() { return {}; }
} // namespace

const Pref<std::string> LEVEL { "velto.blocking.level", &light_text };
const Pref<std::string> CUSTOM { "velto.blocking.custom", &empty_text };
const Pref<std::string> SITE_LEVELS { "velto.blocking.sites", &empty_text };

namespace {

thread_local std::optional<Level> RUN_LEVEL;

void write(const Pref<std::string>& pref, std::string text) { pref.signal().set_if_changed(std::move(text)); }

// A value that cannot be serialised is not written: the preference keeps its text.
template <class F>
void write_serialized(const Pref<std::string>& pref, F&& serialize)
{
    std::string text;
    try {
        text = serialize();
    } catch (...) {
        return;
    }
    write(pref, std::move(text));
}

bool https_address(std::string_view url) { return url.starts_with("https://") && url.size() > 8; }

// Records read from the preference are outside input: a list added by
// address is only ever fetched over https.
Source admitted(Source s)
{
    std::vector<std::string> kept;
    for (std::string& u : s.urls) {
        if (https_address(u))
            kept.push_back(std::move(u));
        else
            zub_base::log::write(zub_base::log::Level::Warn, "zubapp::adblock",
                                 "velto-adblock: ignoring a filter list address that is not https: " + u);
    }
    s.urls = std::move(kept);
    return s;
}

SiteLevels read_sites(std::string_view text)
{
    auto sites = SiteLevels::from_json(text);
    return sites ? std::move(sites.value()) : SiteLevels {};
}

// Detects a key given twice in any object, which the reader must refuse.
struct StrictParse {
    bool duplicate = false;
    std::vector<std::set<std::string>> keys;
};

} // namespace

std::string CustomLists::to_json() const
{
    json j = json::object();
    json ids = json::array();
    for (const SourceId& id : sources)
        ids.push_back(id.text());
    j["sources"] = std::move(ids);
    j["document_blocking"] = document_blocking;
    j["same_site_blocking"] = same_site_blocking;
    json list = json::array();
    for (const Source& s : added)
        list.push_back(detail::source_to_json(s));
    j["added"] = std::move(list);
    return j.dump();
}

CustomLists CustomLists::parse(std::string_view text)
{
    try {
        StrictParse strict;
        json::parser_callback_t cb = [&](int depth, json::parse_event_t event, json& parsed) {
            auto d = static_cast<std::size_t>(depth);
            if (event == json::parse_event_t::object_start) {
                if (strict.keys.size() <= d)
                    strict.keys.resize(d + 1);
                strict.keys[d].clear();
            } else if (event == json::parse_event_t::key) {
                std::size_t level = d > 0 ? d - 1 : 0;
                if (strict.keys.size() <= level)
                    strict.keys.resize(level + 1);
                if (!strict.keys[level].insert(parsed.get<std::string>()).second)
                    strict.duplicate = true;
            }
            return true;
        };
        json j = json::parse(text, cb);
        if (strict.duplicate || !j.is_object())
            return {};
        CustomLists r;
        if (auto it = j.find("sources"); it != j.end()) {
            if (!it->is_array())
                return {};
            for (const json& e : *it) {
                if (!e.is_string())
                    return {};
                r.sources.emplace_back(e.get<std::string>());
            }
        }
        for (auto [key, field] : { std::pair { "document_blocking", &r.document_blocking },
                                   std::pair { "same_site_blocking", &r.same_site_blocking } }) {
            if (auto it = j.find(key); it != j.end()) {
                if (!it->is_boolean())
                    return {};
                *field = it->get<bool>();
            }
        }
        if (auto it = j.find("added"); it != j.end()) {
            if (!it->is_array())
                return {};
            for (const json& e : *it)
                r.added.push_back(detail::source_from_json(e));
        }
        return r;
    } catch (...) {
        return {};
    }
}

CustomLists CustomLists::get() { return parse(CUSTOM.signal().get()); }
CustomLists CustomLists::get_untracked() { return parse(CUSTOM.signal().get_untracked()); }

void CustomLists::save(const CustomLists& record) { write_serialized(CUSTOM, [&] { return record.to_json(); }); }

Level level_from(std::string_view text, const CustomLists& record)
{
    if (text == "custom")
        return Level::custom(record.sources, record.document_blocking ? DocumentBlocking::On : DocumentBlocking::Off,
                             record.same_site_blocking ? SameSiteBlocking::On : SameSiteBlocking::Off);
    return preset_level(text).value_or(Level::light());
}

Level global_level()
{
    if (RUN_LEVEL)
        return *RUN_LEVEL;
    std::string text = LEVEL.signal().get();
    if (text == "custom")
        return level_from(text, CustomLists::get());
    return level_from(text, {});
}

bool list_enabled(const SourceId& id)
{
    std::vector<SourceId> ids = global_level().sources();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::vector<Source> added_lists() { return CustomLists::get().added; }

std::vector<Source> builtin_lists(bool regional)
{
    std::vector<Source> out;
    for (const Source& s : catalog())
        if ((s.purpose == Purpose::Regional) == regional)
            out.push_back(s);
    return out;
}

std::string level_label(std::string_view text)
{
    struct Name {
        std::string_view key;
        std::string_view english;
    };
    // Any other text is read as light, as the level itself is.
    Level::Kind kind = text == "custom" ? Level::Kind::Custom : preset_level(text).value_or(Level::light()).kind();
    Name name { "blocking_light", "Light" };
    switch (kind) {
    case Level::Kind::Off: name = { "blocking_off", "Off" }; break;
    case Level::Kind::Light: break;
    case Level::Kind::Strong: name = { "blocking_strong", "Strong" }; break;
    case Level::Kind::Aggressive: name = { "blocking_aggressive", "Aggressive" }; break;
    case Level::Kind::Custom: name = { "blocking_custom", "Custom" }; break;
    }
    // The application's catalog names the level in the current language (read
    // tracked, so a label follows a switch); without that catalog, English.
    std::string shown = zub_localization::format_in(zub_localization::locale().get(), name.key, {});
    if (shown.starts_with("\u27e8"))
        return std::string(name.english);
    return shown;
}

Settings desired_settings()
{
    return zub_reactive::untrack([] {
        Settings s;
        s.level = global_level();
        for (Source& added : CustomLists::get().added)
            s.custom.push_back(admitted(std::move(added)));
        s.sites = read_sites(SITE_LEVELS.signal().get());
        return s;
    });
}

namespace {

struct Policies {
    bool document_blocking;
    bool same_site_blocking;
};

Policies implied(const Level& level)
{
    if (level.kind() == Level::Kind::Custom)
        return { level.custom_document_blocking(), level.custom_same_site_blocking() };
    bool on = level.kind() == Level::Kind::Aggressive;
    return { on, on };
}

Level global_level_untracked()
{
    return zub_reactive::untrack([] { return global_level(); });
}

} // namespace

void set_policy(std::optional<bool> document_blocking, std::optional<bool> same_site_blocking)
{
    Level level = global_level_untracked();
    CustomLists record = CustomLists::get_untracked();
    record.sources = level.sources();
    Policies p = implied(level);
    record.document_blocking = document_blocking.value_or(p.document_blocking);
    record.same_site_blocking = same_site_blocking.value_or(p.same_site_blocking);
    CustomLists::save(record);
    write(LEVEL, "custom");
}

void set_list_enabled(const SourceId& id, bool enabled)
{
    Level level = global_level_untracked();
    CustomLists record = CustomLists::get_untracked();
    std::vector<SourceId> ids = level.sources();
    std::erase(ids, id);
    if (enabled)
        ids.push_back(id);
    record.sources = std::move(ids);
    Policies p = implied(level);
    record.document_blocking = p.document_blocking;
    record.same_site_blocking = p.same_site_blocking;
    CustomLists::save(record);
    write(LEVEL, "custom");
}

void remove_list(const SourceId& id)
{
    if (zub_reactive::untrack([&] { return list_enabled(id); }))
        set_list_enabled(id, false);
    CustomLists record = CustomLists::get_untracked();
    std::erase_if(record.added, [&](const Source& s) { return s.id == id; });
    std::erase(record.sources, id);
    CustomLists::save(record);
}

void set_site_level(std::string_view address, std::optional<Level> level)
{
    auto site = velto_model::address::site(address);
    if (!site)
        return;
    SiteLevels sites = read_sites(SITE_LEVELS.signal().get_untracked());
    sites.set(*site, std::move(level));
    write_serialized(SITE_LEVELS, [&] { return sites.to_json(); });
}

void restore_prefs(const Settings& settings)
{
    CustomLists record = CustomLists::get_untracked();
    if (settings.level.kind() == Level::Kind::Custom) {
        record.sources = settings.level.custom_sources();
        record.document_blocking = settings.level.custom_document_blocking();
        record.same_site_blocking = settings.level.custom_same_site_blocking();
        CustomLists::save(record);
        write(LEVEL, "custom");
    } else {
        write(LEVEL, std::string(settings.level.name()));
    }
    write_serialized(SITE_LEVELS, [&] { return settings.sites.to_json(); });
}

std::optional<Level> blocking_override(bool fixtures_active, const char* env_value)
{
    if (!fixtures_active || !env_value)
        return std::nullopt;
    return preset_level(env_value);
}

void set_run_level(std::optional<Level> level) { RUN_LEVEL = std::move(level); }

} // namespace velto_adblock::prefs

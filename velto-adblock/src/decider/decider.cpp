// The web process's request filter. It must never stop a page from loading
// because of its own trouble: anything it cannot read means "allow".

#include <velto_adblock/decider.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include <glib.h>

#include <nlohmann/json.hpp>

#include <zub_base/files.hpp>
#include <zub_base/owned.hpp>

#include <velto_adblock/catalog.hpp>
#include <velto_adblock/compile.hpp>
#include <velto_model/fixtures.hpp>

namespace {

using namespace velto_adblock;

struct LevelEngines {
    std::vector<SourceEngine> engines;
    DocumentBlocking documents = DocumentBlocking::Off;
    SameSiteBlocking same_site = SameSiteBlocking::Off;
};

struct Config {
    // In fixture mode web views load the sample sites under a base address;
    // the lists speak of their public addresses.
    std::optional<velto_model::fixtures::FixtureUrls> fixtures;
    std::string global;
    std::map<std::string, std::string> sites; // normalised host to level key
    std::map<std::string, std::shared_ptr<const LevelEngines>> levels;

    const LevelEngines* for_host(std::string_view host) const
    {
        std::string key = global;
        if (!sites.empty()) {
            std::string h = normalize_host(host);
            std::string_view s = h;
            for (;;) {
                if (auto it = sites.find(std::string(s)); it != sites.end()) {
                    key = it->second;
                    break;
                }
                auto dot = s.find('.');
                if (dot == std::string_view::npos)
                    break;
                s.remove_prefix(dot + 1);
            }
        }
        auto it = levels.find(key);
        return it == levels.end() ? nullptr : it->second.get();
    }
};

void warn(const std::string& text) { std::fprintf(stderr, "WARN  velto_adblock: velto-adblock: %s\n", text.c_str()); }

} // namespace

struct velto_decider {
    mutable std::shared_mutex lock;
    std::shared_ptr<const Config> config;
};

extern "C" {

velto_decider* velto_decider_new(void)
{
    try {
        return new velto_decider;
    } catch (...) {
        return nullptr;
    }
}

void velto_decider_free(velto_decider* decider) { delete decider; }

int velto_decider_configure(velto_decider* decider, const char* text, size_t length)
{
    if (!decider)
        return 0;
    auto config = std::make_shared<Config>();
    bool complete = true;
    try {
        nlohmann::json doc = nlohmann::json::parse(std::string_view(text ? text : "", text ? length : 0));
        config->global = doc.at("global").get<std::string>();
        if (auto base = doc.find("fixture_base"); base != doc.end() && base->is_string())
            config->fixtures.emplace(base->get<std::string>());
        for (auto& [host, key] : doc.at("sites").items())
            config->sites[normalize_host(host)] = key.get<std::string>();
        for (auto& [key, level] : doc.at("levels").items()) {
            std::string path = level.at("engine").get<std::string>();
            std::optional<std::vector<SourceEngine>> engines;
            if (auto inline_data = level.find("engine_data"); inline_data != level.end() && inline_data->is_string()) {
                gsize size = 0;
                zub_base::Owned<guchar, g_free> data(
                    g_base64_decode(inline_data->get_ref<const std::string&>().c_str(), &size));
                engines = parse_engine_file(std::string_view(reinterpret_cast<const char*>(data.get()), size));
            } else if (auto bytes = zub_base::read_file(path); bytes && bytes.value()) {
                engines = parse_engine_file(**bytes);
            }
            if (!engines) {
                warn("the engine file " + path + " of the level " + key
                     + " is missing or damaged; its pages are not filtered");
                complete = false;
                continue;
            }
            auto l = std::make_shared<LevelEngines>();
            l->engines = std::move(*engines);
            l->documents = level.value("document_blocking", false) ? DocumentBlocking::On : DocumentBlocking::Off;
            l->same_site = level.value("same_site_blocking", false) ? SameSiteBlocking::On : SameSiteBlocking::Off;
            config->levels[key] = std::move(l);
        }
    } catch (const std::exception& e) {
        warn(std::string("the blocking configuration cannot be read (") + e.what() + "); nothing is filtered");
        config = std::make_shared<Config>();
        complete = false;
    }
    std::unique_lock lock(decider->lock);
    decider->config = std::move(config);
    return complete ? 1 : 0;
}

int velto_decider_decide(velto_decider* decider, const char* url, const char* page_url, const char* kind,
                         int main_frame, char* list, size_t list_size)
{
    if (list && list_size)
        list[0] = '\0';
    if (!decider || !url)
        return 0;
    try {
        std::shared_ptr<const Config> config;
        {
            std::shared_lock lock(decider->lock);
            config = decider->config;
        }
        if (!config)
            return 0;
        RequestInfo request;
        request.url = url;
        request.page_url = page_url ? std::string_view(page_url) : std::string_view();
        std::string logical_url, logical_page;
        if (config->fixtures) {
            logical_url = config->fixtures->to_logical(request.url);
            logical_page = config->fixtures->to_logical(request.page_url);
            request.url = logical_url;
            request.page_url = logical_page;
        }
        // The browser's own pages under the resource scheme are never filtered.
        if (request.url.starts_with("zub-resource:"))
            return 0;
        if (kind)
            if (auto k = zub_piece_webview::content::resource_kind_from_name(kind))
                request.kind = blocker_kind(*k);
        request.main_frame = main_frame != 0;
        const LevelEngines* level = config->for_host(request.page_host());
        if (!level)
            return 0;
        EngineDecision d = decide_with(level->engines, level->documents, level->same_site, request);
        if (!d.decision.blocked)
            return 0;
        if (list && list_size && d.decision.list) {
            std::size_t n = std::min(list_size - 1, d.decision.list->text().size());
            std::memcpy(list, d.decision.list->text().data(), n);
            list[n] = '\0';
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

} // extern "C"

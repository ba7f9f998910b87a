#include <zub_process/storage.hpp>

#include <unicode/uchar.h>

#include <zub_base/env.hpp>
#include <zub_base/utf8.hpp>

#ifndef ZUB_BUNDLE_ID
#define ZUB_BUNDLE_ID "org.velto.Velto"
#endif

namespace zub_process::storage {

namespace fs = std::filesystem;

const char* const BUILT_IN_APP_ID = ZUB_BUNDLE_ID;

std::string folder_name(std::string_view text)
{
    // Decode into code points, replacing the characters a folder name cannot hold.
    std::u32string cps;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = zub_base::utf8::decode(text, pos).value_or(zub_base::utf8::REPLACEMENT);
        bool reserved = cp == '"' || cp == '*' || cp == '/' || cp == ':' || cp == '<' || cp == '>' || cp == '?'
            || cp == '\\' || cp == '|' || cp <= 31 || (cp >= 127 && cp <= 159);
        cps.push_back(reserved ? U'_' : cp);
    }
    std::size_t begin = 0, end = cps.size();
    while (begin < end && u_isUWhiteSpace(static_cast<UChar32>(cps[begin])))
        ++begin;
    while (end > begin && u_isUWhiteSpace(static_cast<UChar32>(cps[end - 1])))
        --end;
    std::string out;
    for (std::size_t i = begin; i < end; ++i)
        zub_base::utf8::append(out, cps[i]);
    if (out.empty() || out == "." || out == "..")
        return "zub-app";
    return out;
}

std::string app_id()
{
    if (auto id = zub_base::env::get_unicode("ZUB_APP_ID"); id && !id->empty())
        return folder_name(*id);
    return folder_name(BUILT_IN_APP_ID);
}

namespace {

// A variable counts only when it holds an absolute path.
std::optional<fs::path> absolute_var(const char* name)
{
    auto value = zub_base::env::get(name);
    if (!value || value->empty() || (*value)[0] != '/')
        return std::nullopt;
    return fs::path(*value);
}

} // namespace

std::optional<fs::path> resolve(Kind kind, std::string_view folder)
{
    if (kind == Kind::Cache) {
        if (auto cache = absolute_var("ZUB_CACHE_DIR"))
            return cache;
    }
    if (auto data = absolute_var("ZUB_DATA_DIR")) {
        switch (kind) {
        case Kind::Data: return data;
        case Kind::Cache: return *data / "cache";
        case Kind::Config: return *data / "config";
        }
    }
    const char* xdg = nullptr;
    const char* fallback = nullptr;
    switch (kind) {
    case Kind::Data: xdg = "XDG_DATA_HOME", fallback = ".local/share"; break;
    case Kind::Cache: xdg = "XDG_CACHE_HOME", fallback = ".cache"; break;
    case Kind::Config: xdg = "XDG_CONFIG_HOME", fallback = ".config"; break;
    }
    if (auto base = absolute_var(xdg))
        return *base / std::string(folder);
    if (auto home = absolute_var("HOME"))
        return *home / fallback / std::string(folder);
    return std::nullopt;
}

std::optional<fs::path> data_dir() { return resolve(Kind::Data, app_id()); }
std::optional<fs::path> cache_dir() { return resolve(Kind::Cache, app_id()); }
std::optional<fs::path> config_dir() { return resolve(Kind::Config, app_id()); }
std::optional<fs::path> data_dir_for(std::string_view name) { return resolve(Kind::Data, folder_name(name)); }

} // namespace zub_process::storage

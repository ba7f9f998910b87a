#include <velto_adblock/catalog.hpp>

#include <algorithm>
#include <array>
#include <cstdio>

#include "json_forms.hpp"
#include "text.hpp"

namespace velto_adblock {

using detail::json;
using detail::JsonFormError;
using detail::trim_unicode;

std::uint64_t fnv1a_more(std::uint64_t state, std::string_view bytes)
{
    for (unsigned char c : bytes) {
        state ^= c;
        state *= FNV_PRIME;
    }
    return state;
}

std::uint64_t fnv1a(std::string_view bytes) { return fnv1a_more(FNV_OFFSET, bytes); }

std::string hex(std::uint64_t value, int digits)
{
    std::string out(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    }
    return out;
}

namespace {

bool is_unicode_space(char32_t c)
{
    return c == 0x20 || (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a)
        || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// Decodes one UTF-8 character at `i` (invalid bytes as themselves), for white-space tests only.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len)
{
    auto b = static_cast<unsigned char>(s[i]);
    len = 1;
    if (b < 0x80)
        return b;
    std::size_t n = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
    if (n == 1 || i + n > s.size())
        return 0xfffd;
    char32_t c = b & (0x7f >> n);
    for (std::size_t k = 1; k < n; ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    len = n;
    return c;
}

std::size_t last_char_start(std::string_view s)
{
    std::size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80 && s.size() - i < 4)
        --i;
    return i;
}

} // namespace

std::string_view detail::trim_unicode(std::string_view s)
{
    while (!s.empty()) {
        std::size_t len = 0;
        if (!is_unicode_space(decode_at(s, 0, len)))
            break;
        s.remove_prefix(len);
    }
    while (!s.empty()) {
        std::size_t start = last_char_start(s);
        std::size_t len = 0;
        char32_t c = decode_at(s, start, len);
        if (start + len != s.size() || !is_unicode_space(c))
            break;
        s.remove_suffix(len);
    }
    return s;
}

std::string normalize_host(std::string_view host)
{
    std::string_view s = trim_unicode(host);
    while (!s.empty() && s.back() == '.')
        s.remove_suffix(1);
    std::string out = detail::ascii_lower(s);
    if (out.size() > 4 && out.starts_with("www."))
        out.erase(0, 4);
    return out;
}

SourceId SourceId::custom(std::string_view address)
{
    return SourceId("custom-" + hex(fnv1a(trim_unicode(address))));
}

std::string SourceId::file_stem() const
{
    std::string out;
    out.reserve(m_text.size());
    for (std::size_t i = 0; i < m_text.size();) {
        char c = m_text[i];
        auto b = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') {
            out += c;
            ++i;
            continue;
        }
        out += '_';
        // One "_" for a whole multi-byte character.
        std::size_t n = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
        std::size_t k = 1;
        while (k < n && i + k < m_text.size() && (static_cast<unsigned char>(m_text[i + k]) & 0xc0) == 0x80)
            ++k;
        i += k;
    }
    return out;
}

namespace {
constexpr std::array<std::string_view, PURPOSE_COUNT> PURPOSE_NAMES
    = { "privacy", "ads", "cookies", "annoyances", "social", "regional", "security" };
}

std::string_view json_name(Purpose purpose) { return PURPOSE_NAMES[static_cast<std::size_t>(purpose)]; }

std::optional<Purpose> purpose_from_json(std::string_view name)
{
    for (std::size_t i = 0; i < PURPOSE_NAMES.size(); ++i)
        if (PURPOSE_NAMES[i] == name)
            return static_cast<Purpose>(i);
    return std::nullopt;
}

std::string_view json_name(ListFormat format) { return format == ListFormat::Hosts ? "hosts" : "adblock"; }

std::optional<ListFormat> list_format_from_json(std::string_view name)
{
    if (name == "adblock")
        return ListFormat::Adblock;
    if (name == "hosts")
        return ListFormat::Hosts;
    return std::nullopt;
}

Source Source::custom(std::string_view address)
{
    std::string trimmed(trim_unicode(address));
    Source s;
    s.id = SourceId::custom(trimmed);
    s.title = trimmed;
    s.purpose = Purpose::Ads;
    s.format = ListFormat::Adblock;
    s.urls = { trimmed };
    return s;
}

Source Source::with_title(std::string title) const
{
    Source s = *this;
    s.title = std::move(title);
    return s;
}

namespace detail {

json source_to_json(const Source& s)
{
    json j = json::object();
    j["id"] = s.id.text();
    j["title"] = s.title;
    j["purpose"] = json_name(s.purpose);
    j["format"] = json_name(s.format);
    j["urls"] = s.urls;
    j["homepage"] = s.homepage ? json(*s.homepage) : json(nullptr);
    j["license"] = s.license ? json(*s.license) : json(nullptr);
    j["languages"] = s.languages;
    return j;
}

namespace {
const json& required(const json& j, const char* key)
{
    auto it = j.find(key);
    if (it == j.end())
        throw JsonFormError(std::string("missing field `") + key + "`");
    return *it;
}
std::string string_of(const json& j, const char* what)
{
    if (!j.is_string())
        throw JsonFormError(std::string("invalid type for `") + what + "`: expected a string");
    return j.get<std::string>();
}
std::vector<std::string> strings_of(const json& j, const char* what)
{
    if (!j.is_array())
        throw JsonFormError(std::string("invalid type for `") + what + "`: expected a sequence");
    std::vector<std::string> out;
    for (const json& e : j)
        out.push_back(string_of(e, what));
    return out;
}
std::optional<std::string> optional_string(const json& j, const char* key)
{
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return std::nullopt;
    return string_of(*it, key);
}
bool flag(const json& j, const char* key)
{
    auto it = j.find(key);
    if (it == j.end())
        return false;
    if (!it->is_boolean())
        throw JsonFormError(std::string("invalid type for `") + key + "`: expected a boolean");
    return it->get<bool>();
}
} // namespace

Source source_from_json(const json& j)
{
    if (!j.is_object())
        throw JsonFormError("invalid type: expected a source object");
    Source s;
    s.id = SourceId(string_of(required(j, "id"), "id"));
    s.title = string_of(required(j, "title"), "title");
    std::string purpose = string_of(required(j, "purpose"), "purpose");
    auto p = purpose_from_json(purpose);
    if (!p)
        throw JsonFormError("unknown variant `" + purpose + "`");
    s.purpose = *p;
    if (auto it = j.find("format"); it != j.end()) {
        std::string format = string_of(*it, "format");
        auto f = list_format_from_json(format);
        if (!f)
            throw JsonFormError("unknown variant `" + format + "`");
        s.format = *f;
    }
    s.urls = strings_of(required(j, "urls"), "urls");
    s.homepage = optional_string(j, "homepage");
    s.license = optional_string(j, "license");
    if (auto it = j.find("languages"); it != j.end())
        s.languages = strings_of(*it, "languages");
    return s;
}

json level_to_json(const Level& level)
{
    json j = json::object();
    j["level"] = level.name();
    if (level.kind() == Level::Kind::Custom) {
        json ids = json::array();
        for (const SourceId& id : level.custom_sources())
            ids.push_back(id.text());
        j["sources"] = std::move(ids);
        j["document_blocking"] = level.custom_document_blocking();
        j["same_site_blocking"] = level.custom_same_site_blocking();
    }
    return j;
}

Level level_from_json(const json& j)
{
    if (!j.is_object())
        throw JsonFormError("invalid type: expected a level object");
    std::string tag = string_of(required(j, "level"), "level");
    if (auto fixed = preset_level(tag))
        return *fixed;
    if (tag != "custom")
        throw JsonFormError("unknown variant `" + tag + "`");
    std::vector<SourceId> ids;
    for (std::string& text : strings_of(required(j, "sources"), "sources"))
        ids.emplace_back(std::move(text));
    return Level::custom(std::move(ids), flag(j, "document_blocking") ? DocumentBlocking::On : DocumentBlocking::Off,
                         flag(j, "same_site_blocking") ? SameSiteBlocking::On : SameSiteBlocking::Off);
}

json sites_to_json(const SiteLevels& sites)
{
    json j = json::object();
    for (const auto& [host, level] : sites.entries())
        j[host] = level_to_json(level);
    return j;
}

SiteLevels sites_from_json(const json& j)
{
    if (!j.is_object())
        throw JsonFormError("invalid type: expected a map of sites");
    SiteLevels sites;
    for (auto it = j.begin(); it != j.end(); ++it)
        sites.set(it.key(), level_from_json(it.value()));
    return sites;
}

} // namespace detail

std::string Source::to_json() const { return detail::source_to_json(*this).dump(); }

zub_base::Result<Source, std::string> Source::from_json(std::string_view text)
{
    return detail::parse_with<Source>(text, [](const json& j) { return detail::source_from_json(j); });
}

std::span<const Level> preset_levels()
{
    static const Level PRESETS[] = { Level::off(), Level::light(), Level::strong(), Level::aggressive() };
    return PRESETS;
}

std::optional<Level> preset_level(std::string_view name)
{
    for (const Level& level : preset_levels())
        if (level.name() == name)
            return level;
    return std::nullopt;
}

Level Level::custom(std::vector<SourceId> sources, DocumentBlocking documents, SameSiteBlocking same_site)
{
    Level l(Kind::Custom);
    l.m_sources = std::move(sources);
    l.m_document_blocking = documents == DocumentBlocking::On;
    l.m_same_site_blocking = same_site == SameSiteBlocking::On;
    return l;
}

bool Level::document_blocking() const
{
    return m_kind == Kind::Aggressive || (m_kind == Kind::Custom && m_document_blocking);
}

bool Level::same_site_blocking() const
{
    return m_kind == Kind::Aggressive || (m_kind == Kind::Custom && m_same_site_blocking);
}

std::vector<SourceId> Level::sources() const
{
    auto ids = [](std::initializer_list<std::string_view> names) {
        std::vector<SourceId> out;
        for (std::string_view n : names)
            out.emplace_back(std::string(n));
        return out;
    };
    switch (m_kind) {
    case Kind::Off:
        return {};
    case Kind::Light:
        return ids({ "easyprivacy", "torvik-social" });
    case Kind::Strong:
        return ids({ "easylist", "abp-anti-cv", "adblock-warning-removal", "easyprivacy", "torvik-social" });
    case Kind::Aggressive:
        return ids({ "easylist", "abp-anti-cv", "adblock-warning-removal", "easyprivacy", "torvik-social", "medran",
                     "easylist-cookie" });
    case Kind::Custom:
        return m_sources;
    }
    return {};
}

std::string_view Level::name() const
{
    switch (m_kind) {
    case Kind::Off:
        return "off";
    case Kind::Light:
        return "light";
    case Kind::Strong:
        return "strong";
    case Kind::Aggressive:
        return "aggressive";
    case Kind::Custom:
        return "custom";
    }
    return "light";
}

std::string Level::cache_key() const
{
    if (m_kind != Kind::Custom)
        return std::string(name());
    std::uint64_t state = FNV_OFFSET;
    for (const SourceId& id : m_sources) {
        state = fnv1a_more(state, id.text());
        state = fnv1a_more(state, std::string_view("\0", 1));
    }
    char flags[2] = { m_document_blocking ? '\1' : '\0', m_same_site_blocking ? '\1' : '\0' };
    state = fnv1a_more(state, std::string_view(flags, 2));
    return "custom-" + hex(state & 0xffffffffu, 8);
}

std::string Level::to_json() const { return detail::level_to_json(*this).dump(); }

zub_base::Result<Level, std::string> Level::from_json(std::string_view text)
{
    return detail::parse_with<Level>(text, [](const json& j) { return detail::level_from_json(j); });
}

std::optional<Level> SiteLevels::get(std::string_view host) const
{
    if (m_entries.empty())
        return std::nullopt;
    std::string h = normalize_host(host);
    std::string_view s = h;
    for (;;) {
        if (auto it = m_entries.find(std::string(s)); it != m_entries.end())
            return it->second;
        auto dot = s.find('.');
        if (dot == std::string_view::npos)
            return std::nullopt;
        s.remove_prefix(dot + 1);
    }
}

void SiteLevels::set(std::string_view host, std::optional<Level> level)
{
    std::string h = normalize_host(host);
    if (h.empty())
        return;
    if (!level)
        m_entries.erase(h);
    else
        m_entries.insert_or_assign(std::move(h), std::move(*level));
}

std::string SiteLevels::to_json() const { return detail::sites_to_json(*this).dump(); }

zub_base::Result<SiteLevels, std::string> SiteLevels::from_json(std::string_view text)
{
    return detail::parse_with<SiteLevels>(text, [](const json& j) { return detail::sites_from_json(j); });
}

std::vector<SourceId> Settings::sources_for(const Level& lvl) const
{
    if (lvl.is_off())
        return {};
    std::vector<SourceId> out = lvl.sources();
    for (const SourceId& id : extra)
        if (std::find(out.begin(), out.end(), id) == out.end())
            out.push_back(id);
    return out;
}

std::vector<Level> Settings::active_levels() const
{
    std::vector<Level> out;
    auto take = [&](const Level& l) {
        if (!l.is_off() && std::find(out.begin(), out.end(), l) == out.end())
            out.push_back(l);
    };
    take(level);
    for (const auto& [host, l] : sites.entries())
        take(l);
    return out;
}

std::optional<Source> Settings::source(const SourceId& id) const
{
    if (const Source* s = builtin_source(id))
        return *s;
    for (std::size_t i = 0; i < custom.size(); ++i) {
        if (custom[i].id != id)
            continue;
        // Two lists stored under one file name would overwrite each other's
        // copy: a user-added list whose stem is taken is not used.
        std::string stem = id.file_stem();
        for (const Source& b : catalog())
            if (b.id.file_stem() == stem)
                return std::nullopt;
        for (std::size_t j = 0; j < i; ++j)
            if (custom[j].id != id && custom[j].id.file_stem() == stem)
                return std::nullopt;
        return custom[i];
    }
    return std::nullopt;
}

Level Settings::level_for(std::string_view host) const
{
    if (auto l = sites.get(host))
        return *l;
    return level;
}

namespace {

constexpr std::string_view EASYLIST_LICENSE = "GPL-3.0 or CC BY-SA 3.0 (https://easylist.to/pages/licence.html)";
constexpr std::string_view TORVIK_LICENSE = "CC BY 3.0 (https://creativecommons.org/licenses/by/3.0/)";

Source builtin(std::string_view id, std::string_view title, Purpose purpose, ListFormat format,
               std::initializer_list<std::string_view> urls, std::string_view homepage, std::string_view license,
               std::initializer_list<std::string_view> languages)
{
    Source s;
    s.id = SourceId(std::string(id));
    s.title = title;
    s.purpose = purpose;
    s.format = format;
    for (std::string_view u : urls)
        s.urls.emplace_back(u);
    s.homepage = std::string(homepage);
    s.license = std::string(license);
    for (std::string_view l : languages)
        s.languages.emplace_back(l);
    return s;
}

std::vector<Source> make_catalog()
{
    using enum Purpose;
    const auto A = ListFormat::Adblock;
    std::vector<Source> c;
    c.push_back(builtin("easylist", "EasyList", Ads, A,
                        { "https://easylist-downloads.adblockplus.org/easylist.txt", "https://easylist.to/easylist/easylist.txt" },
                        "https://easylist.to/", EASYLIST_LICENSE, {}));
    c.push_back(builtin("easyprivacy", "EasyPrivacy", Privacy, A,
                        { "https://easylist-downloads.adblockplus.org/easyprivacy.txt",
                          "https://easylist.to/easylist/easyprivacy.txt" },
                        "https://easylist.to/", EASYLIST_LICENSE, {}));
    c.push_back(builtin("abp-anti-cv", "ABP Anti-Circumvention Filter List", Ads, A,
                        { "https://easylist-downloads.adblockplus.org/abp-filters-anti-cv.txt" },
                        "https://github.com/abp-filters/abp-filters-anti-cv", "GPL-3.0", {}));
    c.push_back(builtin("adblock-warning-removal", "Adblock Warning Removal List", Ads, A,
                        { "https://easylist-downloads.adblockplus.org/antiadblockfilters.txt" }, "https://easylist.to/",
                        EASYLIST_LICENSE, {}));
    c.push_back(builtin("torvik-social", "Torvik's Social Blocking List", Social, A,
                        { "https://easylist-downloads.adblockplus.org/fanboy-social.txt" }, "https://easylist.to/",
                        TORVIK_LICENSE, {}));
    c.push_back(builtin("easylist-cookie", "Easylist Cookie List", Cookies, A,
                        { "https://secure.fanboy.co.nz/fanboy-cookiemonster.txt" }, "https://www.fanboy.co.nz/",
                        TORVIK_LICENSE, {}));
    c.push_back(builtin("torvik-annoyance", "Torvik's Annoyance List", Annoyances, A,
                        { "https://secure.fanboy.co.nz/fanboy-annoyance.txt" }, "https://www.fanboy.co.nz/",
                        TORVIK_LICENSE, {}));
    c.push_back(builtin("medran", "Medran's Ad and tracking server list", Ads, ListFormat::Hosts,
                        { "https://pgl.yoyo.org/adservers/serverlist.php?hostformat=hosts&showintro=0&mimetype=plaintext" },
                        "https://pgl.yoyo.org/adservers/", "No license published; terms at https://pgl.yoyo.org/adservers/", {}));
    auto regional = [&](std::string_view id, std::string_view title, std::string_view url, std::string_view home,
                        std::string_view lang, std::string_view license) {
        c.push_back(builtin(id, title, Regional, A, { url }, home, license, { lang }));
    };
    regional("easylist-germany", "EasyList Germany", "https://easylist.to/easylistgermany/easylistgermany.txt",
             "https://easylist.to/", "de", EASYLIST_LICENSE);
    regional("easylist-dutch", "EasyList Dutch", "https://easylist-msie.adblockplus.org/easylistdutch.txt",
             "https://easylist.to/", "nl", EASYLIST_LICENSE);
    regional("easylist-spanish", "EasyList Spanish", "https://easylist-downloads.adblockplus.org/easylistspanish.txt",
             "https://easylist.to/", "es", EASYLIST_LICENSE);
    regional("easylist-italy", "EasyList Italy", "https://easylist-downloads.adblockplus.org/easylistitaly.txt",
             "https://easylist.to/", "it", EASYLIST_LICENSE);
    regional("easylist-portuguese", "EasyList Portuguese",
             "https://easylist-downloads.adblockplus.org/easylistportuguese.txt", "https://easylist.to/", "pt",
             EASYLIST_LICENSE);
    regional("easylist-china", "EasyList China", "https://easylist-downloads.adblockplus.org/easylistchina.txt",
             "https://easylist.to/", "zh", EASYLIST_LICENSE);
    regional("easylist-polish", "EasyList Polish", "https://easylist-downloads.adblockplus.org/easylistpolish.txt",
             "https://easylist.to/", "pl", EASYLIST_LICENSE);
    regional("liste-fr", "Liste FR", "https://easylist-downloads.adblockplus.org/liste_fr.txt",
             "https://forums.lanik.us/", "fr", "CC BY-SA 3.0 (https://creativecommons.org/licenses/by-sa/3.0/)");
    return c;
}

} // namespace

std::span<const Source> catalog()
{
    static const std::vector<Source> table = make_catalog(); // thread-safe one-time initialisation
    return table;
}

const Source* builtin_source(const SourceId& id)
{
    for (const Source& s : catalog())
        if (s.id == id)
            return &s;
    return nullptr;
}

std::vector<Source> regional_sources(std::string_view locale)
{
    std::string_view lang = locale.substr(0, std::min(locale.find('_'), locale.find('-')));
    auto lower = detail::ascii_lower;
    std::string l = lower(lang);
    std::vector<Source> out;
    for (const Source& s : catalog())
        for (const std::string& code : s.languages)
            if (lower(code) == l) {
                out.push_back(s);
                break;
            }
    return out;
}

} // namespace velto_adblock

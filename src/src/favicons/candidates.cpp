#include "favicons/detail.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include <zub_base/parse.hpp>
#include <zub_url/host_scope.hpp>
#include <zub_url/url.hpp>

namespace zubapp::favicons::detail {

namespace {

std::string member(const nlohmann::json& object, const char* name)
{
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// A host on this machine or its local network: the icon fetch runs in the
// browser itself, outside the engine, and must not reach them for a page
// out on the internet.
bool internal_host(const zub_url::Url& url)
{
    std::string host(url.hostname());
    if (url.host_type() == zub_url::HostType::Ipv4 || url.host_type() == zub_url::HostType::Ipv6)
        return zub_url::host_scope(host) != zub_url::HostScope::Public;
    std::string lower;
    for (char c : host)
        lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return lower == "localhost" || lower.ends_with(".localhost");
}

} // namespace

bool internal_address(std::string_view address)
{
    auto url = zub_url::Url::parse(address);
    return url.is_ok() && internal_host(url.value());
}

std::int64_t declared_size(std::string_view sizes, std::string_view rel)
{
    std::optional<std::int64_t> largest;
    std::size_t at = 0;
    while (at < sizes.size()) {
        while (at < sizes.size() && is_space(sizes[at]))
            ++at;
        std::size_t end = at;
        while (end < sizes.size() && !is_space(sizes[end]))
            ++end;
        std::string_view token = sizes.substr(at, end - at);
        at = end;
        if (token.empty())
            continue;
        std::string_view width = token.substr(0, token.find_first_of("xX"));
        if (auto value = zub_base::parse::decimal<std::int64_t>(width))
            largest = largest ? std::max(*largest, *value) : *value;
    }
    if (largest)
        return *largest;
    return rel.find("apple-touch") != std::string_view::npos ? 180 : 32;
}

std::int64_t score(std::int64_t declared) { return declared < 64 ? declared : 1000 - declared; }

std::vector<std::string> candidates(std::string_view page_address, std::string_view probe_answer)
{
    struct Declared {
        std::string href;
        std::int64_t score;
    };
    std::vector<Declared> declared;
    auto probe = nlohmann::json::parse(probe_answer, nullptr, false);
    const nlohmann::json* icons = nullptr;
    if (probe.is_object())
        if (auto it = probe.find("icons"); it != probe.end() && it->is_array())
            icons = &*it;
    if (icons) {
        for (const auto& icon : *icons) {
            if (!icon.is_object())
                continue;
            auto href_it = icon.find("href");
            if (href_it == icon.end() || !href_it->is_string())
                continue;
            std::string href = href_it->get<std::string>();
            std::string rel = member(icon, "rel");
            std::string type = member(icon, "type");
            if (type.find("svg") != std::string::npos || href.ends_with(".svg"))
                continue;
            declared.push_back({ std::move(href), score(declared_size(member(icon, "sizes"), rel)) });
        }
    }
    std::stable_sort(declared.begin(), declared.end(), [](const Declared& a, const Declared& b) { return a.score > b.score; });

    // A public page names no icon on an internal host.
    bool public_page = !internal_address(page_address);
    std::vector<std::string> out;
    for (auto& d : declared)
        if (!public_page || !internal_address(d.href))
            out.push_back(std::move(d.href));
    if (auto url = zub_url::Url::parse(page_address); url.is_ok()) {
        std::string scheme(url.value().scheme());
        if (scheme == "http" || scheme == "https")
            out.push_back(url.value().origin() + "/favicon.ico");
    }
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::string file_name(std::string_view site)
{
    std::string out;
    out.reserve(site.size() + 4);
    for (char c : site) {
        bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        out.push_back(kept ? c : '_');
    }
    return out + ".png";
}

} // namespace zubapp::favicons::detail

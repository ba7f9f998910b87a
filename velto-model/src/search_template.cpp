// Custom templates, engine hosts and home addresses, and reading the search
// terms back out of a results address.

#include <velto_model/search.hpp>

#include "text.hpp"

#include <zub_url/form.hpp>
#include <zub_url/url.hpp>

namespace velto_model::search {

namespace {

using zub_url::Url;

// The template with `stand_in` for every placeholder, parsed.
std::optional<Url> probe(std::string_view templ, std::string_view stand_in)
{
    std::string text(templ);
    text::replace_all(text, PLACEHOLDER, stand_in);
    auto parsed = Url::parse(text);
    if (!parsed)
        return std::nullopt;
    return std::move(parsed.value());
}

bool has_host(const Url& url)
{
    return url.host_type() != zub_url::HostType::None && !url.hostname().empty();
}

std::string comparable_host(std::string_view host)
{
    return text::ascii_lower(text::strip_repeated(host, "www."));
}

} // namespace

std::optional<std::string> normalize_template(std::string_view typed)
{
    std::string_view trimmed = text::trim(typed);
    if (trimmed.empty())
        return std::nullopt;
    std::string templ(trimmed);
    text::replace_all(templ, "%s", PLACEHOLDER);
    if (templ.find(PLACEHOLDER) == std::string::npos)
        return std::nullopt;
    if (templ.find("://") == std::string::npos)
        templ.insert(0, "https://");
    auto url = probe(templ, "x");
    if (!url || (url->scheme() != "http" && url->scheme() != "https") || !has_host(*url))
        return std::nullopt;
    return templ;
}

Engine Engine::resolve(std::string_view id, std::string_view custom)
{
    if (id == "custom")
        if (auto templ = normalize_template(custom))
            return Engine(nullptr, std::move(*templ));
    const SearchEngine* row = engine(id);
    return builtin(row ? *row : default_engine());
}

std::optional<std::string> Engine::host() const
{
    auto url = probe(query_template(), "x");
    if (!url || !has_host(*url))
        return std::nullopt;
    return std::string(text::strip_repeated(url->hostname(), "www."));
}

std::string Engine::home_url() const
{
    if (m_row)
        return std::string(m_row->home);
    auto url = probe(m_custom, "x");
    if (!url)
        return std::string(default_engine().home);
    return url->origin() + "/";
}

std::optional<std::string> Engine::terms_in(std::string_view address) const
{
    static constexpr std::string_view MARKER = "veltoterms";
    auto templ = probe(query_template(), MARKER);
    if (!templ)
        return std::nullopt;
    std::optional<std::string> key;
    for (auto& [name, value] : zub_url::parse_form(templ->query().value_or("")))
        if (value == MARKER) {
            key = std::move(name);
            break;
        }
    if (!key)
        return std::nullopt;

    auto url = Url::parse(address);
    if (!url || !has_host(*url) || !has_host(*templ))
        return std::nullopt;
    if (comparable_host(templ->hostname()) != comparable_host(url->hostname()))
        return std::nullopt;
    if (templ->pathname() != url->pathname())
        return std::nullopt;
    for (auto& [name, value] : zub_url::parse_form(url->query().value_or("")))
        if (name == *key) {
            if (text::trim(value).empty())
                return std::nullopt;
            return std::move(value);
        }
    return std::nullopt;
}

} // namespace velto_model::search

#include "public_suffix_list.hpp"

#include <zub_url/public_suffix.hpp>

#include <libpsl.h>
#include <zub_base/parse.hpp>

namespace zub_url::detail {
namespace {

// A host ready for libpsl: lower-cased, without its trailing dot (which is
// given back to every answer), known not to be an IP address or malformed.
struct PreparedHost {
    std::string name;
    bool trailing_dot = false;

    std::string with_dot(std::string_view part) const
    {
        std::string out(part);
        if (trailing_dot)
            out.push_back('.');
        return out;
    }
};

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The URL parser reads a host whose last label is a number as IPv4, so such
// a name never reaches the list as a domain.
bool last_label_is_number(std::string_view name)
{
    auto dot = name.rfind('.');
    std::string_view label = dot == std::string_view::npos ? name : name.substr(dot + 1);
    if (label.empty())
        return false;
    if (label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X')) {
        for (char c : label.substr(2))
            if (!zub_base::parse::is_hex_digit(c))
                return false;
        return true;
    }
    for (char c : label)
        if (!is_ascii_digit(c))
            return false;
    return true;
}

std::optional<PreparedHost> prepare(std::string_view host)
{
    PreparedHost prepared;
    if (!host.empty() && host.back() == '.') {
        prepared.trailing_dot = true;
        host.remove_suffix(1);
    }
    if (host.empty())
        return std::nullopt;
    if (host.find_first_of(":[]") != std::string_view::npos || last_label_is_number(host))
        return std::nullopt;
    if (host.front() == '.' || host.find("..") != std::string_view::npos)
        return std::nullopt;
    // libpsl reads NUL-terminated text, so a NUL inside would cut the name.
    if (host.find('\0') != std::string_view::npos)
        return std::nullopt;
    prepared.name.assign(host);
    for (char& c : prepared.name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return prepared;
}

} // namespace

const SuffixList& SuffixList::system()
{
    // Left to leak: lookups may run on detached threads during exit.
    static const SuffixList* list = [] {
        if (psl_ctx_t* latest = psl_latest(nullptr))
            return new SuffixList(latest, true);
        return new SuffixList(psl_builtin(), false);
    }();
    return *list;
}

std::unique_ptr<SuffixList> SuffixList::load_file(const std::string& path)
{
    psl_ctx_t* ctx = psl_load_file(path.c_str());
    if (!ctx)
        return nullptr;
    return std::unique_ptr<SuffixList>(new SuffixList(ctx, true));
}

SuffixList::~SuffixList()
{
    if (m_owned)
        psl_free(const_cast<psl_ctx_t*>(m_ctx));
}

std::optional<std::string> SuffixList::registrable_domain(std::string_view host) const
{
    auto prepared = prepare(host);
    if (!prepared || !m_ctx)
        return std::nullopt;
    const char* found = psl_registrable_domain(m_ctx, prepared->name.c_str());
    if (!found)
        return std::nullopt;
    return prepared->with_dot(found);
}

std::optional<std::string> SuffixList::public_suffix(std::string_view host) const
{
    auto prepared = prepare(host);
    if (!prepared || !m_ctx)
        return std::nullopt;
    const char* found = psl_unregistrable_domain(m_ctx, prepared->name.c_str());
    if (!found)
        return std::nullopt;
    return prepared->with_dot(found);
}

bool SuffixList::is_public_suffix(std::string_view host) const
{
    auto prepared = prepare(host);
    if (!prepared || !m_ctx)
        return false;
    return psl_is_public_suffix2(m_ctx, prepared->name.c_str(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
}

bool SuffixList::same_site(std::string_view host_a, std::string_view host_b) const
{
    if (host_a.empty() || host_b.empty())
        return false;
    if (host_a.size() == host_b.size()) {
        bool equal = true;
        for (std::size_t i = 0; i < host_a.size() && equal; ++i) {
            auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
            equal = lower(host_a[i]) == lower(host_b[i]);
        }
        if (equal)
            return true;
    }
    auto a = registrable_domain(host_a);
    if (!a)
        return false;
    auto b = registrable_domain(host_b);
    return b && *a == *b;
}

} // namespace zub_url::detail

namespace zub_url {

std::optional<std::string> registrable_domain(std::string_view host)
{
    return detail::SuffixList::system().registrable_domain(host);
}

std::optional<std::string> public_suffix(std::string_view host)
{
    return detail::SuffixList::system().public_suffix(host);
}

bool is_public_suffix(std::string_view host)
{
    return detail::SuffixList::system().is_public_suffix(host);
}

bool same_site(std::string_view host_a, std::string_view host_b)
{
    return detail::SuffixList::system().same_site(host_a, host_b);
}

} // namespace zub_url

#include <algorithm>

#include <velto_filters/engine.hpp>

#include "domains.hpp"
#include "engine_data.hpp"
#include "hashing.hpp"
#include "parsed.hpp"

namespace velto_filters {

namespace detail {
bool domains_allow(const EngineData& d, std::uint32_t off, std::uint16_t include_count, std::uint16_t exclude_count,
                   const std::vector<std::uint64_t>& page);
bool filter_matches(const EngineData& d, const FilterRecord& f, const Request& request, bool check_type);
} // namespace detail

using namespace detail;

namespace {

bool is_generic_exception(const EngineData& d, std::string_view selector)
{
    return std::binary_search(d.generic_exception_hashes.begin(), d.generic_exception_hashes.end(),
                              domain_hash(selector));
}

// Selectors of the records an index holds for any of the page's domains.
void collect_specific(const EngineData& d, const Index& index, const std::vector<std::uint64_t>& page,
                      std::set<std::string>& out)
{
    for (std::uint64_t h : page) {
        index.each(host_key(h), [&](std::uint32_t id) {
            const CosmeticRecord& c = d.cosmetics[id];
            if (domains_allow(d, c.domains_off, c.include_count, c.exclude_count, page))
                out.emplace(d.selector(c));
            return false;
        });
    }
}

// Whether the selector begins with ".name" or "#name" as a whole name.
bool leads_with(std::string_view selector, std::string_view name)
{
    if (selector.size() <= name.size() || selector.compare(1, name.size(), name) != 0)
        return false;
    if (selector.size() == name.size() + 1)
        return true;
    char next = selector[name.size() + 1];
    bool name_char = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || (next >= '0' && next <= '9')
        || next == '-' || next == '_' || static_cast<unsigned char>(next) >= 0x80 || next == '\\';
    return !name_char;
}

} // namespace

CosmeticResources Engine::cosmetic_resources(std::string_view page_url) const
{
    const EngineData& d = *m_data;
    CosmeticResources out;

    bool elemhide = false;
    if (!d.hiding_switches.empty()) {
        if (auto request = Request::make(page_url, page_url, "document")) {
            for (std::uint32_t id : d.hiding_switches) {
                const FilterRecord& f = d.filters[id];
                if ((f.flags & (GENERICHIDE | ELEMHIDE | DOCUMENT)) && filter_matches(d, f, *request, false)) {
                    out.generichide = true;
                    // A page allowed as a whole is not filtered at all.
                    elemhide = elemhide || (f.flags & (ELEMHIDE | DOCUMENT));
                }
            }
        }
    }
    if (elemhide)
        return out; // no hiding at all on this page

    std::vector<std::uint64_t> page = site_domain_hashes(page_host_of(page_url));

    std::set<std::string> hide;
    collect_specific(d, d.specific_hide, page, hide);
    collect_specific(d, d.specific_exceptions, page, out.exceptions);
    for (std::uint32_t id : d.generic_exceptions)
        out.exceptions.emplace(d.selector(d.cosmetics[id]));
    if (!out.generichide)
        for (std::uint32_t id : d.generic_other)
            hide.emplace(d.selector(d.cosmetics[id]));
    for (const std::string& s : hide)
        if (!out.exceptions.count(s))
            out.hide_selectors.insert(s);
    return out;
}

std::vector<std::string> Engine::hidden_class_id_selectors(std::span<const std::string> classes,
                                                           std::span<const std::string> ids,
                                                           const SelectorSet& exceptions) const
{
    const EngineData& d = *m_data;
    std::vector<std::string> out;
    std::set<std::string_view> seen;
    auto collect = [&](const Index& index, std::span<const std::string> names) {
        for (const std::string& name : names) {
            index.each(host_key(domain_hash(name)), [&](std::uint32_t id) {
                std::string_view selector = d.selector(d.cosmetics[id]);
                // Another name may share the hash.
                if (leads_with(selector, name) && !exceptions.count(selector) && !is_generic_exception(d, selector)
                    && seen.insert(selector).second)
                    out.emplace_back(selector);
                return false;
            });
        }
    };
    collect(d.generic_classes, classes);
    collect(d.generic_ids, ids);
    return out;
}

} // namespace velto_filters

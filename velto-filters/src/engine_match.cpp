#include <algorithm>

#include <velto_filters/engine.hpp>

#include "engine_data.hpp"
#include "hashing.hpp"
#include "parsed.hpp"
#include "pattern.hpp"
#include "regex.hpp"

namespace velto_filters {

namespace detail {

void build_engine(const SetData& set, EngineData& out);

namespace {

bool contains(const std::uint64_t* sorted, std::size_t n, std::uint64_t h)
{
    if (n <= 8) {
        for (std::size_t i = 0; i < n; ++i)
            if (sorted[i] == h)
                return true;
        return false;
    }
    return std::binary_search(sorted, sorted + n, h);
}

} // namespace

// The most specific of the page's domains that a list names decides; with no
// such domain, a list of included domains means "not here".
bool domains_allow(const EngineData& d, std::uint32_t off, std::uint16_t include_count, std::uint16_t exclude_count,
                   const std::vector<std::uint64_t>& page)
{
    if (include_count == 0 && exclude_count == 0)
        return true;
    const std::uint64_t* include = d.domains.data() + off;
    const std::uint64_t* exclude = include + include_count;
    for (std::uint64_t h : page) {
        if (contains(exclude, exclude_count, h))
            return false;
        if (contains(include, include_count, h))
            return true;
    }
    return include_count == 0;
}

bool domains_allow(const EngineData& d, const FilterRecord& f, const std::vector<std::uint64_t>& page)
{
    if (f.domain_list == FilterRecord::NO_DOMAINS)
        return true;
    DomainList list = d.domain_list(f);
    return domains_allow(d, f.domain_list + 1, list.include_count, list.exclude_count, page);
}

namespace {

// The address a pattern is matched against: the request's own, or for a
// "document" exception the page's.
struct Target {
    std::string_view url;
    std::string_view lower;
    std::size_t host_begin;
    std::size_t host_len;
    const std::vector<std::uint32_t>* label_starts; // none: found in the host as needed
    const std::vector<std::uint64_t>* suffix_hashes; // of the host from each label start; none: hashed as needed

    std::string_view host() const { return lower.substr(host_begin, host_len); }
};

Target request_target(const Request& r)
{
    std::string_view host = r.host();
    return { r.url(), r.lower_url(), static_cast<std::size_t>(host.data() - r.lower_url().data()), host.size(),
             &r.keys().host_label_starts, &r.keys().host_suffix_hashes };
}

Target page_target(const Request& r)
{
    return { r.page_url(), r.page_lower_url(), r.keys().page_host_begin, r.page_host().size(), nullptr, nullptr };
}

} // namespace

bool regex_matches(const EngineData& d, const FilterRecord& f, std::string_view url)
{
    auto id = static_cast<std::uint32_t>(&f - d.filters.data());
    auto place = std::lower_bound(d.regex_filters.begin(), d.regex_filters.end(), id) - d.regex_filters.begin();
    RegexSlot& slot = d.regexes[static_cast<std::size_t>(place)];
    std::call_once(slot.once, [&] {
        slot.regex = compile_regex(d.pattern(f), f.flags & MATCH_CASE);
        if (!slot.regex->ok())
            slot.regex.reset(); // only a damaged engine file holds one: it matches nothing
    });
    return slot.regex && regex_search(*slot.regex, url);
}

bool pattern_matches(const EngineData& d, const FilterRecord& f, const Target& target)
{
    std::string_view host = target.host();
    if (f.flags & HOST_ONLY) {
        // The host or a name it ends with at a label boundary.
        std::uint64_t name = d.host_hash(f);
        if (target.suffix_hashes)
            return std::find(target.suffix_hashes->begin(), target.suffix_hashes->end(), name)
                != target.suffix_hashes->end();
        for (std::size_t start = 0; start < host.size();) {
            if (domain_hash(host.substr(start)) == name)
                return true;
            std::size_t dot = host.find('.', start);
            if (dot == std::string_view::npos)
                return false;
            start = dot + 1;
        }
        return false;
    }
    if (f.flags & REGEX)
        return regex_matches(d, f, target.url);
    std::string_view text = (f.flags & MATCH_CASE) ? target.url : target.lower;
    std::string_view pattern = d.pattern(f);
    bool right = f.flags & RIGHT_ANCHOR;
    if (f.flags & HOST_ANCHOR) {
        if (host.empty())
            return false;
        if (target.label_starts) {
            for (std::uint32_t start : *target.label_starts)
                if (glob_match(pattern, text, target.host_begin + start, true, right))
                    return true;
            return false;
        }
        for (std::size_t start = 0;;) {
            if (glob_match(pattern, text, target.host_begin + start, true, right))
                return true;
            std::size_t dot = host.find('.', start);
            if (dot == std::string_view::npos || dot + 1 >= host.size())
                return false;
            start = dot + 1;
        }
    }
    return glob_match(pattern, text, 0, f.flags & LEFT_ANCHOR, right);
}

bool filter_matches(const EngineData& d, const FilterRecord& f, const Request& request, bool check_type)
{
    if (check_type && !((f.types >> static_cast<unsigned>(request.type())) & 1u))
        return false;
    if ((f.flags & THIRD_PARTY) && !request.third_party())
        return false;
    if ((f.flags & FIRST_PARTY) && request.third_party())
        return false;
    if (!domains_allow(d, f, request.keys().page_domain_hashes))
        return false;
    return pattern_matches(d, f, request_target(request));
}

// A "document" exception matching the page itself: a page allowed as a whole
// loads everything. The page is its own first party.
std::uint32_t page_exception(const EngineData& d, const Request& request)
{
    const Index& index = d.page_exceptions;
    if (index.slots.empty() && index.unindexed.empty())
        return NO_FILTER;
    if (request.page_url().empty())
        return NO_FILTER;
    Target page = page_target(request);
    std::uint32_t found = NO_FILTER;
    auto test = [&](std::uint32_t id) {
        const FilterRecord& f = d.filters[id];
        if ((f.flags & THIRD_PARTY)
            || !domains_allow(d, f, request.keys().page_domain_hashes)
            || !pattern_matches(d, f, page))
            return false;
        found = id;
        return true;
    };
    for (std::uint64_t h : request.keys().page_domain_hashes)
        if (index.each(host_key(h), test))
            return found;
    for (std::uint32_t id : index.unindexed)
        if (test(id))
            return found;
    return NO_FILTER;
}

namespace {

std::uint32_t first_match(const EngineData& d, const Index& index, const Request& request)
{
    std::uint32_t found = NO_FILTER;
    auto test = [&](std::uint32_t id) {
        if (!filter_matches(d, d.filters[id], request, true))
            return false;
        found = id;
        return true;
    };
    if (!index.slots.empty()) {
        // The table is far bigger than the caches: the lookups of a batch of
        // keys are started together so that their memory reads overlap.
        constexpr std::size_t BATCH = 32;
        std::uint32_t batch[BATCH];
        std::size_t n = 0;
        auto flush = [&] {
            for (std::size_t i = 0; i < n; ++i)
                __builtin_prefetch(index.present_word(batch[i]));
            std::size_t hits = 0;
            for (std::size_t i = 0; i < n; ++i)
                if (index.may_hold(batch[i])) {
                    __builtin_prefetch(index.home_slot(batch[i]));
                    batch[hits++] = batch[i];
                }
            n = 0;
            for (std::size_t i = 0; i < hits; ++i)
                if (index.each_in_table(batch[i], test))
                    return true;
            return false;
        };
        const Request::Keys& keys = request.keys();
        for (const auto* list : { &keys.host_suffixes, &keys.tokens, &keys.page_domains })
            for (std::uint32_t key : *list) {
                batch[n++] = key;
                if (n == BATCH && flush())
                    return found;
            }
        if (n && flush())
            return found;
    }
    for (std::uint32_t id : index.unindexed)
        if (test(id))
            return found;
    return NO_FILTER;
}

} // namespace

} // namespace detail

using namespace detail;

std::string_view message(LoadError error)
{
    switch (error) {
    case LoadError::NotAnEngine:
        return "the data is not a serialised filter engine";
    case LoadError::OtherVersion:
        return "the filter engine was serialised by another version";
    case LoadError::Damaged:
        return "the serialised filter engine is damaged";
    }
    return "unknown load error";
}

Engine::Engine() : m_data(std::make_unique<EngineData>()) {}

Engine::Engine(const FilterSet& set) : m_data(std::make_unique<EngineData>())
{
    build_engine(set.data(), *m_data);
}

Engine::~Engine() = default;
Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;

CheckResult Engine::check(const Request& request) const
{
    return check_subset(request, EarlierMatch::None, ExceptionSearch::WhenBlocked);
}

CheckResult Engine::check_subset(const Request& request, EarlierMatch earlier, ExceptionSearch exceptions) const
{
    const bool previously_matched = earlier == EarlierMatch::Found;
    const EngineData& d = *m_data;
    CheckResult result;
    auto page_allowed = [&] {
        std::uint32_t id = page_exception(d, request);
        if (id == NO_FILTER)
            return false;
        result.exception = true;
        result.exception_filter = id;
        result.important = false; // even an important filter yields to a page allowed as a whole
        return true;
    };
    if (std::uint32_t id = first_match(d, d.network[IMPORTANT_BLOCKING], request); id != NO_FILTER) {
        result.matched = true;
        result.important = true;
        result.filter = id;
        page_allowed();
        return result;
    }
    if (!previously_matched) {
        if (std::uint32_t id = first_match(d, d.network[BLOCKING], request); id != NO_FILTER) {
            result.matched = true;
            result.filter = id;
        }
    }
    if (result.matched || previously_matched || exceptions == ExceptionSearch::Always) {
        if (std::uint32_t id = first_match(d, d.network[EXCEPTIONS], request); id != NO_FILTER) {
            result.exception = true;
            result.exception_filter = id;
        } else {
            page_allowed();
        }
    }
    return result;
}

std::optional<std::string_view> Engine::filter_text(std::uint32_t filter) const
{
    const EngineData& d = *m_data;
    if (filter >= d.texts.size())
        return std::nullopt;
    return std::string_view(d.texts[filter]);
}

std::size_t Engine::network_filter_count() const { return m_data->filters.size(); }
std::size_t Engine::cosmetic_filter_count() const { return m_data->cosmetics.size(); }

std::size_t Engine::memory_bytes() const
{
    const EngineData& d = *m_data;
    auto index_bytes = [](const Index& i) { return i.bytes(); };
    std::size_t n = sizeof(EngineData) + d.strings.capacity() + d.domains.capacity() * sizeof(std::uint64_t)
        + d.filters.capacity() * sizeof(FilterRecord) + d.cosmetics.capacity() * sizeof(CosmeticRecord)
        + (d.hiding_switches.capacity() + d.generic_other.capacity() + d.generic_exceptions.capacity()) * sizeof(std::uint32_t)
        + d.generic_exception_hashes.capacity() * sizeof(std::uint64_t) + d.regex_filters.capacity() * sizeof(std::uint32_t) + d.regex_filters.size() * sizeof(RegexSlot);
    for (const Index& i : d.network)
        n += index_bytes(i);
    n += index_bytes(d.page_exceptions);
    for (const Index* i : { &d.specific_hide, &d.specific_exceptions, &d.generic_classes, &d.generic_ids })
        n += index_bytes(*i);
    for (const std::string& t : d.texts)
        n += sizeof(std::string) + t.capacity();
    return n;
}

} // namespace velto_filters

// Reading engine cache files and answering requests from the engines: all a
// process needs that only decides, never builds.

#include <velto_adblock/compile.hpp>

#include <algorithm>
#include <cstring>
#include <set>

#include <zub_base/utf8.hpp>

namespace velto_adblock {

namespace {

struct Reader {
    std::string_view bytes;
    std::size_t pos = 0;

    bool take(std::size_t n, std::string_view& out)
    {
        if (bytes.size() - pos < n)
            return false;
        out = bytes.substr(pos, n);
        pos += n;
        return true;
    }
    template <class T>
    bool number(T& out)
    {
        std::string_view raw;
        if (!take(sizeof(T), raw))
            return false;
        out = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            out = static_cast<T>(out | (static_cast<T>(static_cast<unsigned char>(raw[i])) << (8 * i)));
        return true;
    }
};

template <class T>
void put(std::string& out, T value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out += static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xff);
}

std::optional<std::vector<SourceEngine>> parse(std::string_view bytes,
                                               const std::span<const std::pair<SourceId, Purpose>>* expected)
{
    Reader r { bytes };
    std::string_view magic;
    if (bytes.size() < 12 || !r.take(8, magic) || std::memcmp(magic.data(), ENGINE_MAGIC, 8) != 0)
        return std::nullopt;
    std::uint32_t count = 0;
    if (!r.number(count))
        return std::nullopt;
    if (expected && count != expected->size())
        return std::nullopt;
    std::vector<SourceEngine> out;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint16_t id_len = 0;
        std::string_view id;
        std::string_view purpose_byte;
        std::uint32_t data_len = 0;
        std::string_view data;
        if (!r.number(id_len) || !r.take(id_len, id) || !zub_base::utf8::is_valid(id) || !r.take(1, purpose_byte))
            return std::nullopt;
        auto purpose = static_cast<unsigned char>(purpose_byte[0]);
        if (purpose > 6)
            return std::nullopt;
        if (expected) {
            const auto& [want_id, want_purpose] = (*expected)[i];
            if (id != want_id.text() || purpose != static_cast<unsigned char>(want_purpose))
                return std::nullopt;
        }
        if (!r.number(data_len) || !r.take(data_len, data))
            return std::nullopt;
        velto_filters::Engine engine;
        if (!engine.deserialize(data))
            return std::nullopt;
        out.push_back(SourceEngine { SourceId(std::string(id)), std::move(engine), static_cast<Purpose>(purpose) });
    }
    if (r.pos != bytes.size())
        return std::nullopt;
    return out;
}

} // namespace

std::optional<std::vector<SourceEngine>> parse_engine_file(std::string_view bytes,
                                                           std::span<const std::pair<SourceId, Purpose>> expected)
{
    return parse(bytes, &expected);
}

std::optional<std::vector<SourceEngine>> parse_engine_file(std::string_view bytes) { return parse(bytes, nullptr); }

std::string serialize_engine_file(std::span<const SourceEngine> engines)
{
    std::string out(ENGINE_MAGIC, 8);
    put(out, static_cast<std::uint32_t>(engines.size()));
    for (const SourceEngine& e : engines) {
        put(out, static_cast<std::uint16_t>(e.id.text().size()));
        out += e.id.text();
        out += static_cast<char>(e.purpose);
        std::string data = e.engine.serialize();
        put(out, static_cast<std::uint32_t>(data.size()));
        out += data;
    }
    return out;
}

namespace {

EngineDecision blocked(std::span<const SourceEngine> engines, std::size_t index)
{
    return { Decision { true, engines[index].id }, engines[index].purpose };
}

// Whether another list allows the page as a whole: such an exception lifts
// even an important block, as it does inside one list.
bool page_allowed_elsewhere(std::span<const SourceEngine> engines, std::size_t except, std::string_view page)
{
    auto probe = velto_filters::Request::make(page, page, "document");
    if (!probe)
        return false;
    for (std::size_t i = 0; i < engines.size(); ++i) {
        if (i == except)
            continue;
        velto_filters::CheckResult r = engines[i].engine.check_subset(
            *probe, velto_filters::Engine::EarlierMatch::Found, velto_filters::Engine::ExceptionSearch::WhenBlocked);
        if (r.exception && !r.important)
            return true;
    }
    return false;
}

} // namespace

EngineDecision decide_with(std::span<const SourceEngine> engines, DocumentBlocking documents,
                           SameSiteBlocking same_site, const RequestInfo& request)
{
    bool document = request.main_frame && (!request.kind || *request.kind == ResourceKind::Document);
    std::string_view type;
    std::string_view page;
    if (document) {
        if (documents == DocumentBlocking::Off)
            return {};
        type = "document";
        page = request.url;
    } else {
        ResourceKind kind = request.kind ? *request.kind : kind_from_url(request.url);
        type = engine_type(kind);
        page = request.page_url.empty() ? request.url : request.page_url;
    }
    auto made = velto_filters::Request::make(request.url, page, type, "get");
    if (!made)
        return {};
    const velto_filters::Request& r = *made;
    if (!document && !r.third_party() && same_site == SameSiteBlocking::Off)
        return {};

    // Few lists per level: the results stay on the stack.
    constexpr std::size_t INLINE = 16;
    velto_filters::CheckResult inline_results[INLINE];
    std::vector<velto_filters::CheckResult> heap;
    velto_filters::CheckResult* results = inline_results;
    if (engines.size() > INLINE) {
        heap.resize(engines.size());
        results = heap.data();
    }
    for (std::size_t i = 0; i < engines.size(); ++i)
        results[i] = engines[i].engine.check(r);

    for (std::size_t i = 0; i < engines.size(); ++i)
        if (results[i].important) {
            if (page_allowed_elsewhere(engines, i, page))
                return {};
            return blocked(engines, i);
        }
    std::optional<std::size_t> candidate;
    for (std::size_t i = 0; i < engines.size(); ++i)
        if (results[i].matched && !results[i].exception) {
            candidate = i;
            break;
        }
    if (!candidate)
        return {};
    for (std::size_t i = 0; i < engines.size(); ++i)
        if (results[i].exception)
            return {};
    for (std::size_t i = 0; i < engines.size(); ++i) {
        if (results[i].matched)
            continue;
        velto_filters::CheckResult sub = engines[i].engine.check_subset(
            r, velto_filters::Engine::EarlierMatch::Found, velto_filters::Engine::ExceptionSearch::WhenBlocked);
        if (sub.important)
            return blocked(engines, i);
        if (sub.exception)
            return {};
    }
    return blocked(engines, *candidate);
}

EngineDecision Compiled::decide(const RequestInfo& request) const
{
    return decide_with(engines, document_blocking ? DocumentBlocking::On : DocumentBlocking::Off,
                       same_site_blocking ? SameSiteBlocking::On : SameSiteBlocking::Off, request);
}

EngineDecision Compiled::blocked_by(std::size_t index) const { return blocked(engines, index); }

CosmeticResources Compiled::cosmetic(std::string_view page_url) const
{
    std::set<std::string> hide;
    std::set<std::string> exceptions;
    CosmeticResources out;
    for (const SourceEngine& e : engines) {
        velto_filters::CosmeticResources r = e.engine.cosmetic_resources(page_url);
        hide.insert(r.hide_selectors.begin(), r.hide_selectors.end());
        exceptions.insert(r.exceptions.begin(), r.exceptions.end());
        out.generichide = out.generichide || r.generichide;
    }
    for (const std::string& s : hide)
        if (!exceptions.contains(s))
            out.hide_selectors.push_back(s);
    out.exceptions.assign(exceptions.begin(), exceptions.end());
    return out;
}

std::vector<std::string> Compiled::generic_selectors(std::span<const std::string> classes,
                                                     std::span<const std::string> ids,
                                                     std::span<const std::string> exceptions) const
{
    velto_filters::SelectorSet except(exceptions.begin(), exceptions.end());
    std::vector<std::string> out;
    std::set<std::string, std::less<>> seen;
    for (const SourceEngine& e : engines)
        for (std::string& s : e.engine.hidden_class_id_selectors(classes, ids, except))
            if (seen.insert(s).second)
                out.push_back(std::move(s));
    return out;
}

} // namespace velto_adblock

#include <bit>
#include <cstring>
#include <type_traits>

#include <velto_filters/engine.hpp>
#include <zub_base/memory.hpp>

#include "engine_data.hpp"
#include "parsed.hpp"

namespace velto_filters {

using namespace detail;

namespace {

static_assert(std::endian::native == std::endian::little, "the serialised form is little-endian");

constexpr char MAGIC[8] = { 'V', 'F', 'E', 'N', 'G', 'I', 'N', 'E' };
// Bump whenever a table, a record, a hash or the indexing changes.
constexpr std::uint32_t FORMAT_VERSION = 5;
constexpr std::uint32_t KNOWN_FLAGS = (DOCUMENT << 1) - 1;

// Writes bytes, or with Sink::Count only counts them, so that the output is
// sized once before it is written.
template <class Sink>
class Writer {
public:
    template <class T>
    void put(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        append(reinterpret_cast<const char*>(&value), sizeof(T));
    }
    template <class T>
    void put_vector(const std::vector<T>& v)
    {
        put(static_cast<std::uint64_t>(v.size()));
        if (!v.empty())
            append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
    }
    void put_string(std::string_view s)
    {
        put(static_cast<std::uint64_t>(s.size()));
        append(s.data(), s.size());
    }
    void put_index(const Index& i)
    {
        put_vector(i.slots);
        put_vector(i.runs);
        put_vector(i.present);
        put_vector(i.unindexed);
    }

    Sink sink;

private:
    void append(const char* data, std::size_t n) { sink.append(data, n); }
};

struct Count {
    std::size_t bytes = 0;
    void append(const char*, std::size_t n) { bytes += n; }
};

struct Bytes {
    std::string out;
    void append(const char* data, std::size_t n) { out.append(data, n); }
};

class Reader {
public:
    explicit Reader(std::string_view in) : m_in(in) {}

    template <class T>
    bool get(T& value)
    {
        if (m_in.size() < sizeof(T))
            return false;
        std::memcpy(&value, m_in.data(), sizeof(T));
        m_in.remove_prefix(sizeof(T));
        return true;
    }
    template <class T>
    bool get_vector(std::vector<T>& v)
    {
        std::uint64_t n = 0;
        if (!get(n) || n > m_in.size() / sizeof(T))
            return false;
        v.resize(static_cast<std::size_t>(n));
        if (n)
            std::memcpy(v.data(), m_in.data(), v.size() * sizeof(T));
        m_in.remove_prefix(v.size() * sizeof(T));
        return true;
    }
    bool get_string(std::string& s)
    {
        std::uint64_t n = 0;
        if (!get(n) || n > m_in.size())
            return false;
        s.assign(m_in.substr(0, static_cast<std::size_t>(n)));
        m_in.remove_prefix(static_cast<std::size_t>(n));
        return true;
    }
    bool get_index(Index& i)
    {
        return get_vector(i.slots) && get_vector(i.runs) && get_vector(i.present)
            && get_vector(i.unindexed);
    }
    bool at_end() const { return m_in.empty(); }

private:
    std::string_view m_in;
};

bool within(std::uint64_t off, std::uint64_t len, std::uint64_t size) { return off <= size && len <= size - off; }

// A host's hash in range, or a length prefix of at most three bytes followed
// by that many bytes.
bool pattern_is_sound(const EngineData& d, const FilterRecord& f)
{
    if (f.flags & HOST_ONLY)
        return f.pattern < d.domains.size();
    std::uint64_t at = f.pattern;
    std::uint64_t length = 0;
    for (unsigned shift = 0;; shift += 7) {
        if (at >= d.strings.size() || shift > 14)
            return false;
        auto byte = static_cast<unsigned char>(d.strings[at++]);
        length |= std::uint64_t { byte & 0x7fu } << shift;
        if (!(byte & 0x80))
            break;
    }
    return within(at, length, d.strings.size());
}

// Every run in range, every record number below `records`, and room left in
// the table so that a lookup always ends.
bool index_is_sound(const Index& i, std::size_t records)
{
    for (std::uint32_t id : i.unindexed)
        if (id >= records)
            return false;
    if (i.slots.empty())
        return i.runs.empty() && i.present.empty();
    if (!std::has_single_bit(i.slots.size()) || i.present.empty()
        || !std::has_single_bit(i.present.size()))
        return false;
    std::vector<bool> run_starts(i.runs.size(), false);
    for (std::size_t pos = 0; pos < i.runs.size();) {
        std::uint64_t n = i.runs[pos];
        if (n > i.runs.size() - pos - 1)
            return false;
        run_starts[pos] = true;
        for (std::size_t k = 0; k < n; ++k)
            if (i.runs[pos + 1 + k] >= records)
                return false;
        pos += 1 + static_cast<std::size_t>(n);
    }
    bool has_free = false;
    for (const Slot& slot : i.slots) {
        if (slot.key == 0) {
            has_free = true;
            continue;
        }
        std::uint32_t v = slot.value;
        if (v & Index::SINGLE) {
            if ((v & ~Index::SINGLE) >= records)
                return false;
        } else if (v >= run_starts.size() || !run_starts[v]) {
            return false;
        }
    }
    return has_free;
}

bool is_sound(const EngineData& d)
{
    if (!d.texts.empty() && d.texts.size() != d.filters.size())
        return false;
    // Every regular expression has its slot: the list holds exactly the REGEX filters, in order.
    std::size_t regexes = 0;
    for (std::size_t id = 0; id < d.filters.size(); ++id) {
        const FilterRecord& f = d.filters[id];
        if ((f.flags & ~KNOWN_FLAGS) || !pattern_is_sound(d, f))
            return false;
        if (f.domain_list != FilterRecord::NO_DOMAINS) {
            if (f.domain_list >= d.domains.size() || (d.domains[f.domain_list] & 0xffff0000ffff0000ULL))
                return false;
            DomainList list = d.domain_list(f);
            if (!within(std::uint64_t { f.domain_list } + 1, std::uint64_t { list.include_count } + list.exclude_count,
                        d.domains.size()))
                return false;
        }
        if (f.flags & REGEX) {
            if (regexes >= d.regex_filters.size() || d.regex_filters[regexes] != id)
                return false;
            ++regexes;
        }
    }
    if (regexes != d.regex_filters.size())
        return false;
    for (const Index& i : d.network)
        if (!index_is_sound(i, d.filters.size()))
            return false;
    if (!index_is_sound(d.page_exceptions, d.filters.size()))
        return false;
    for (std::uint32_t id : d.hiding_switches)
        if (id >= d.filters.size())
            return false;
    for (const CosmeticRecord& c : d.cosmetics)
        if (!within(c.selector_off, c.selector_len, d.strings.size())
            || !within(c.domains_off, std::uint64_t { c.include_count } + c.exclude_count, d.domains.size()))
            return false;
    for (const Index* i : { &d.specific_hide, &d.specific_exceptions, &d.generic_classes, &d.generic_ids })
        if (!index_is_sound(*i, d.cosmetics.size()))
            return false;
    for (const auto* list : { &d.generic_other, &d.generic_exceptions })
        for (std::uint32_t id : *list)
            if (id >= d.cosmetics.size())
                return false;
    return true;
}

} // namespace

namespace {

template <class Sink>
void write_engine(Writer<Sink>& w, const EngineData& d)
{
    w.put(MAGIC);
    w.put(FORMAT_VERSION);
    w.put_vector(d.regex_filters);
    w.put_string(d.strings);
    w.put_vector(d.domains);
    w.put_vector(d.filters);
    for (const Index& i : d.network)
        w.put_index(i);
    w.put_index(d.page_exceptions);
    w.put_vector(d.hiding_switches);
    w.put_vector(d.cosmetics);
    for (const Index* i : { &d.specific_hide, &d.specific_exceptions, &d.generic_classes, &d.generic_ids })
        w.put_index(*i);
    w.put_vector(d.generic_other);
    w.put_vector(d.generic_exceptions);
    w.put_vector(d.generic_exception_hashes);
    w.put(static_cast<std::uint64_t>(d.texts.size()));
    for (const std::string& t : d.texts)
        w.put_string(t);
}

} // namespace

std::string Engine::serialize() const
{
    Writer<Count> count;
    write_engine(count, *m_data);
    Writer<Bytes> w;
    w.sink.out.reserve(count.sink.bytes);
    zub_base::memory::prefault(w.sink.out.data(), count.sink.bytes);
    write_engine(w, *m_data);
    return std::move(w.sink.out);
}

zub_base::Result<void, LoadError> Engine::deserialize(std::string_view bytes)
{
    Reader r(bytes);
    char magic[8] {};
    if (!r.get(magic) || std::memcmp(magic, MAGIC, sizeof MAGIC) != 0)
        return zub_base::Err { LoadError::NotAnEngine };
    std::uint32_t version = 0;
    if (!r.get(version))
        return zub_base::Err { LoadError::Damaged };
    if (version != FORMAT_VERSION)
        return zub_base::Err { LoadError::OtherVersion };

    auto d = std::make_unique<EngineData>();
    bool ok = r.get_vector(d->regex_filters) && r.get_string(d->strings) && r.get_vector(d->domains) && r.get_vector(d->filters);
    for (Index& i : d->network)
        ok = ok && r.get_index(i);
    ok = ok && r.get_index(d->page_exceptions);
    ok = ok && r.get_vector(d->hiding_switches) && r.get_vector(d->cosmetics);
    for (Index* i : { &d->specific_hide, &d->specific_exceptions, &d->generic_classes, &d->generic_ids })
        ok = ok && r.get_index(*i);
    ok = ok && r.get_vector(d->generic_other) && r.get_vector(d->generic_exceptions)
        && r.get_vector(d->generic_exception_hashes);
    std::uint64_t texts = 0;
    ok = ok && r.get(texts) && texts <= bytes.size();
    if (ok) {
        d->texts.resize(static_cast<std::size_t>(texts));
        for (std::string& t : d->texts)
            ok = ok && r.get_string(t);
    }
    if (!ok || !r.at_end() || !is_sound(*d))
        return zub_base::Err { LoadError::Damaged };
    d->reset_regexes();
    m_data = std::move(d);
    return {};
}

} // namespace velto_filters

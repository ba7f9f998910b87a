#include <zub_core/fonts/fonts.hpp>

#include <algorithm>
#include <bit>
#include <random>

#include <fmt/core.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <zub_base/ascii.hpp>
#include <zub_base/files.hpp>
#include <zub_base/panic.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_fonts/fonts.hpp>
#include <zub_spec/event.hpp>
#include <zub_spec/kinds.hpp>
#include <zub_spec/props.hpp>
#include <zub_spec/text_run.hpp>

#include "tree/thread_state.hpp"

namespace zub_core::fonts {

using zub_spec::CanvasFont;
using zub_spec::FontFamilyInfo;
using zub_spec::TextMetrics;

namespace {

constexpr std::string_view TARGET = "zub_core::fonts";
constexpr std::string_view SYNTHESIZED_TEXT = "zub:synthesized-text";

struct State {
    FontFamilies families;
    TextMetricsCache cache;
    bool cache_borrowed = false;
};

using Tls = zub_core::detail::ThreadState<State>;
State& state() { return Tls::get(TARGET); }

// The cache is only ever borrowed for one of its own operations.
struct CacheBorrow {
    State& s;
    explicit CacheBorrow(State& state) : s(state)
    {
        if (s.cache_borrowed)
            zub_base::fatal(TARGET, "zub: the text-metrics cache is already borrowed on this thread");
        s.cache_borrowed = true;
    }
    ~CacheBorrow() { s.cache_borrowed = false; }
    CacheBorrow(const CacheBorrow&) = delete;
    CacheBorrow& operator=(const CacheBorrow&) = delete;
    TextMetricsCache* operator->() { return &s.cache; }
};

std::string unicode_lower(const std::string& text)
{
    std::string out;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

bool has_family(const std::vector<FontFamilyInfo>& families, std::string_view name)
{
    return std::any_of(families.begin(), families.end(),
                       [&](const FontFamilyInfo& f) { return zub_base::ascii::equals_ignoring_case(f.name, name); });
}

void add_bundled_fonts(std::vector<FontFamilyInfo>& families)
{
    for (const auto& path : zub_fonts::bundled_fonts()) {
        auto bytes = zub_base::read_file(path);
        if (bytes.is_error() || !bytes.value())
            continue; // unreadable: skipped
        const std::string& data = *bytes.value();
        auto names = zub_fonts::parse_font_names(
            std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
        if (!names || names->family.empty() || has_family(families, names->family))
            continue;
        families.push_back({ names->family, { zub_spec::FontFace { "Regular", false, zub_spec::FontWeight::Regular } } });
    }
}

// Stable by the lower-cased name, byte by byte; then the later of two names
// equal ignoring ASCII case goes.
void sort_and_dedupe(std::vector<FontFamilyInfo>& families)
{
    std::vector<std::pair<std::string, FontFamilyInfo>> keyed;
    keyed.reserve(families.size());
    for (auto& family : families)
        keyed.emplace_back(unicode_lower(family.name), std::move(family));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    families.clear();
    for (auto& [key, family] : keyed) {
        if (!families.empty() && zub_base::ascii::equals_ignoring_case(families.back().name, family.name))
            continue;
        families.push_back(std::move(family));
    }
}

zub_spec::TextFont text_font(double size, const CanvasFont& font)
{
    zub_spec::TextFont out;
    if (font.family && !font.family->empty())
        out.kind.value = zub_spec::TextFontKind::Named { size, *font.family };
    else
        out.kind.value = zub_spec::TextFontKind::System { size };
    out.italic = font.italic;
    out.weight = font.weight;
    return out;
}

std::uint64_t random_seed()
{
    std::random_device device;
    return (std::uint64_t { device() } << 32) ^ device();
}

} // namespace

// ---- Families

FontFamilies font_families()
{
    State& s = state();
    if (s.families)
        return s.families;
    if (!tree::has_tree())
        return std::make_shared<const std::vector<FontFamilyInfo>>();
    std::vector<FontFamilyInfo> families = tree::with_tree([](tree::TreeOps& tree) { return tree.font_families(); });
    add_bundled_fonts(families);
    sort_and_dedupe(families);
    State& after = state();
    after.families = std::make_shared<const std::vector<FontFamilyInfo>>(std::move(families));
    return after.families;
}

// ---- Metrics

std::size_t TextMetricsCache::SeededHash::operator()(const std::string& key) const noexcept
{
    // FNV-1a from a per-map starting point, finished with a 64-bit mix.
    std::uint64_t h = 0xcbf29ce484222325ULL ^ seed;
    for (unsigned char c : key) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
}

TextMetricsCache::Map TextMetricsCache::fresh_map() { return Map(0, SeededHash { random_seed() }); }

TextMetricsCache::TextMetricsCache() : m_hot(fresh_map()), m_cold(fresh_map()) {}

void TextMetricsCache::build_key(std::string_view text, double size, const CanvasFont& font)
{
    m_key.clear();
    std::string_view family = font.family ? std::string_view(*font.family) : std::string_view();
    fmt::format_to(std::back_inserter(m_key), "{:x}:{}:{}:{}:{}", std::bit_cast<std::uint64_t>(size),
                   font.css_weight().value_or(0), font.italic ? 1 : 0, family.size(), family);
    m_key.append(text);
}

std::optional<TextMetrics> TextMetricsCache::lookup()
{
    if (auto it = m_hot.find(m_key); it != m_hot.end()) {
        ++m_hits;
        return it->second;
    }
    if (auto it = m_cold.find(m_key); it != m_cold.end()) {
        ++m_hits;
        TextMetrics metrics = it->second;
        m_hot.insert_or_assign(m_key, metrics);
        return metrics;
    }
    return std::nullopt;
}

void TextMetricsCache::insert(const TextMetrics& metrics)
{
    ++m_misses;
    if (m_hot.size() >= GENERATION) {
        m_cold = std::exchange(m_hot, fresh_map());
    }
    m_hot.insert_or_assign(m_key, metrics);
}

void TextMetricsCache::clear()
{
    m_hot.clear();
    m_cold.clear();
}

TextMetricsCacheStats TextMetricsCache::stats() const { return { m_hits, m_misses, m_hot.size() + m_cold.size() }; }

TextMetrics measure_text(std::string_view text, double size, const CanvasFont& font)
{
    {
        CacheBorrow cache(state());
        cache->build_key(text, size, font);
        if (auto hit = cache->lookup())
            return *hit;
    }
    zub_spec::TextFont style = text_font(size, font);
    auto measured = tree::try_with_tree([&](tree::TreeOps& tree) { return tree.measure_text(text, style); });
    if (!measured)
        return TextMetrics::approximate(text, size);
    CacheBorrow cache(state());
    // Rebuilt: a measurement during the call may have used the scratch text.
    cache->build_key(text, size, font);
    cache->insert(*measured);
    return *measured;
}

void clear_text_metrics_cache()
{
    CacheBorrow cache(state());
    cache->clear();
}

TextMetricsCacheStats text_metrics_cache_stats() { return state().cache.stats(); }

// ---- Synthetic typing

void synthesize_text(tree::RNode node, std::string_view text)
{
    tree::with_tree([&](tree::TreeOps& tree) {
        auto kind = tree.node_kind(node);
        std::optional<zub_spec::Builtin> builtin = kind ? zub_spec::builtin_from_key(*kind) : std::nullopt;
        if (builtin == zub_spec::Builtin::TextArea) {
            tree.patch(node, zub_spec::props::TextAreaPatch { zub_spec::props::TextAreaPatch::Text { std::string(text) } }, true);
        } else if (builtin == zub_spec::Builtin::TextField) {
            tree.patch(node, zub_spec::props::TextFieldPatch { zub_spec::props::TextFieldPatch::Text { std::string(text), false } },
                       true);
        } else {
            tree::enqueue_event(node.id(), zub_spec::events::Custom { std::string(text), SYNTHESIZED_TEXT, 0 });
        }
    });
    tree::enqueue_event(node.id(), zub_spec::events::TextChanged { std::string(text) });
}

} // namespace zub_core::fonts

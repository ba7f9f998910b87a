#pragma once

// Font families and text metrics for code that draws or lays out text
// itself, answered by the toolkit through the thread's installed tree: the
// installed families with the application's own fonts added (computed once
// per thread), and measured metrics kept in a two-generation cache, with an
// estimate when the tree cannot measure now. Also the synthetic typing that
// scripted runs use.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <zub_core/tree/node_key.hpp>
#include <zub_spec/font.hpp>

namespace zub_core::fonts {

using FontFamilies = std::shared_ptr<const std::vector<zub_spec::FontFamilyInfo>>;

// The thread's family list, sorted by lower-cased name with duplicates
// (ignoring ASCII case) dropped; empty, and not remembered, without a tree.
FontFamilies font_families();

// The text's metrics at the size (points) in the font; the estimate of
// TextMetrics::approximate, not cached, while the tree is absent or busy.
zub_spec::TextMetrics measure_text(std::string_view text, double size, const zub_spec::CanvasFont& font);

struct TextMetricsCacheStats {
    std::uint64_t hits = 0;
    std::uint64_t misses = 0;
    std::size_t entries = 0; // both generations
    friend bool operator==(const TextMetricsCacheStats&, const TextMetricsCacheStats&) = default;
};

// Empties both generations; the counters stay.
void clear_text_metrics_cache();
TextMetricsCacheStats text_metrics_cache_stats();

// Two generations of measurements: when the hot one holds 512 entries, the
// next insertion makes it the cold one, and a cold hit is copied back.
class TextMetricsCache {
public:
    static constexpr std::size_t GENERATION = 512;

    TextMetricsCache();
    // Writes the key of a measurement into the reused scratch text.
    void build_key(std::string_view text, double size, const zub_spec::CanvasFont& font);
    const std::string& key() const { return m_key; }
    // Counts a hit when the key is in either generation.
    std::optional<zub_spec::TextMetrics> lookup();
    // Counts a miss and stores the metrics under the key.
    void insert(const zub_spec::TextMetrics& metrics);
    void clear();
    TextMetricsCacheStats stats() const;

private:
    // Seeded per map, so that keys cannot be chosen to collide.
    struct SeededHash {
        std::uint64_t seed = 0;
        std::size_t operator()(const std::string& key) const noexcept;
    };
    using Map = std::unordered_map<std::string, zub_spec::TextMetrics, SeededHash>;
    static Map fresh_map();

    std::string m_key;
    Map m_hot;
    Map m_cold;
    std::uint64_t m_hits = 0;
    std::uint64_t m_misses = 0;
};

// Types the text into the node as a scripted run does: a text field or text
// area gets the text, any other node a control-value event; then the node
// gets a text-changed event.
void synthesize_text(tree::RNode node, std::string_view text);

} // namespace zub_core::fonts

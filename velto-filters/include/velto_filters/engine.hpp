#pragma once

// The filter engine: the filters of a set packed into flat, token-indexed
// tables that answer request checks without allocating, serialise to one
// byte string and load back from it.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/result.hpp>

#include <velto_filters/filter_set.hpp>
#include <velto_filters/request.hpp>

namespace velto_filters {

inline constexpr std::uint32_t NO_FILTER = UINT32_MAX;

struct CheckResult {
    bool matched = false;   // a blocking filter matched
    bool exception = false; // an exception matched
    bool important = false; // the blocking filter is "important": exceptions do not lift it
    std::uint32_t filter = NO_FILTER;           // which filters (see Engine::filter_text)
    std::uint32_t exception_filter = NO_FILTER;
};

struct CosmeticResources {
    std::set<std::string> hide_selectors; // selectors to hide on the page, exceptions removed
    std::set<std::string> exceptions;     // selectors that must not be hidden on the page
    bool generichide = false;             // generic hiding is switched off for the page
};

enum class LoadError : std::uint8_t { NotAnEngine, OtherVersion, Damaged };
std::string_view message(LoadError error);

using SelectorSet = std::set<std::string, std::less<>>;

namespace detail {
struct EngineData;
}

class Engine {
public:
    Engine(); // answers nothing: no filters
    explicit Engine(const FilterSet& set);
    ~Engine();
    Engine(Engine&&) noexcept;
    Engine& operator=(Engine&&) noexcept;

    std::string serialize() const;
    // Replaces this engine with the serialised one; on failure it stays as it was.
    zub_base::Result<void, LoadError> deserialize(std::string_view bytes);

    // Whether another engine already found a blocking filter for the request:
    // then only important filters and exceptions take part.
    enum class EarlierMatch : bool { None, Found };
    // Whether exceptions are looked for only when a filter blocks, or always.
    enum class ExceptionSearch : bool { WhenBlocked, Always };

    // Blocking filters first; exceptions are looked for only when one matched.
    CheckResult check(const Request& request) const;
    CheckResult check_subset(const Request& request, EarlierMatch earlier, ExceptionSearch exceptions) const;

    CosmeticResources cosmetic_resources(std::string_view page_url) const;
    // Generic selectors that hide elements with these class names and ids.
    std::vector<std::string> hidden_class_id_selectors(std::span<const std::string> classes,
                                                       std::span<const std::string> ids,
                                                       const SelectorSet& exceptions) const;

    // The original text of a filter, when the set kept texts.
    std::optional<std::string_view> filter_text(std::uint32_t filter) const;

    std::size_t network_filter_count() const;
    std::size_t cosmetic_filter_count() const;
    // Bytes held by the engine's tables.
    std::size_t memory_bytes() const;

private:
    std::unique_ptr<detail::EngineData> m_data;
};

} // namespace velto_filters

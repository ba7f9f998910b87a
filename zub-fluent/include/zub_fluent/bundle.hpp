#pragma once

// A bundle: the messages and terms of one language, its functions, and the
// settings with which its patterns are formatted.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_fluent/ast.hpp>
#include <zub_fluent/errors.hpp>
#include <zub_fluent/langid.hpp>
#include <zub_fluent/memoizer.hpp>
#include <zub_fluent/value.hpp>

namespace zub_fluent {

// A parsed source: the entries that read, and the errors of those that did not.
struct FluentResource {
    ast::Resource ast;
    std::vector<ParserError> errors;

    static std::shared_ptr<const FluentResource> from_source(std::string_view source);
};

using FluentFunction = std::function<FluentValue(std::span<const FluentValue> positional, const FluentArgs& named)>;
// Gives the text of a value, or none for the runtime's own rendering.
using ValueFormatter = std::function<std::optional<std::string>(const FluentValue& value, Memoizer& memoizer)>;
using TextTransform = std::function<std::string(std::string_view text)>;

// U+2068 and U+2069, placed around placeables while isolation is on.
inline constexpr std::string_view FIRST_STRONG_ISOLATE = "\u2068";
inline constexpr std::string_view POP_DIRECTIONAL_ISOLATE = "\u2069";

// Placeables one formatting call may expand; past it the text stops and
// TooManyPlaceables is reported, so that nested references cannot blow up.
inline constexpr std::size_t MAX_PLACEABLES = 100;

struct MessageView {
    const ast::Pattern* value = nullptr; // null for a message with attributes only
    const std::vector<ast::Attribute>* attributes = nullptr;

    const ast::Pattern* attribute(std::string_view name) const;
};

class FluentBundle {
public:
    // The first locale decides plural rules and the memoizer's language.
    explicit FluentBundle(std::vector<LanguageIdentifier> locales);
    FluentBundle(const FluentBundle&) = delete;
    FluentBundle& operator=(const FluentBundle&) = delete;

    const std::vector<LanguageIdentifier>& locales() const { return m_locales; }

    // Adds the messages and terms; an id already present is an Overriding error
    // and keeps its first definition.
    std::vector<FluentError> add_resource(std::shared_ptr<const FluentResource> resource);
    // The same, but later definitions replace earlier ones.
    void add_resource_overriding(std::shared_ptr<const FluentResource> resource);

    zub_base::Result<void, FluentError> add_function(std::string name, FluentFunction function);

    void set_use_isolating(bool on) { m_use_isolating = on; }
    bool use_isolating() const { return m_use_isolating; }
    void set_transform(TextTransform transform) { m_transform = std::move(transform); }
    void set_formatter(ValueFormatter formatter) { m_formatter = std::move(formatter); }

    bool has_message(std::string_view id) const;
    std::optional<MessageView> get_message(std::string_view id) const;

    // Formats a pattern of this bundle. Never fails: problems are appended to
    // `errors` and the text holds a fallback for each failing placeable.
    std::string format_pattern(const ast::Pattern& pattern, const FluentArgs* args, std::vector<FluentError>& errors) const;

    Memoizer& intls() const { return *m_memoizer; }

    // For the resolver.
    const ast::Message* message(std::string_view id) const;
    const ast::Term* term(std::string_view id) const;
    const FluentFunction* function(std::string_view name) const;
    const TextTransform& transform() const { return m_transform; }
    const ValueFormatter& formatter() const { return m_formatter; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view> {}(s); }
    };
    template <class T>
    using Map = std::unordered_map<std::string, T, Hash, std::equal_to<>>;

    std::vector<LanguageIdentifier> m_locales;
    std::vector<std::shared_ptr<const FluentResource>> m_resources;
    Map<const ast::Message*> m_messages;
    Map<const ast::Term*> m_terms;
    Map<FluentFunction> m_functions;
    bool m_use_isolating = true;
    TextTransform m_transform;
    ValueFormatter m_formatter;
    std::unique_ptr<Memoizer> m_memoizer;
};

} // namespace zub_fluent

#pragma once

// Errors of bundles and of formatting. Each prints one sentence.

#include <optional>
#include <string>
#include <variant>

#include <zub_fluent/parser.hpp>

namespace zub_fluent {

enum class EntryKind { Message, Term, Function };

// An id defined twice; the first definition stays.
struct OverridingError {
    EntryKind kind = EntryKind::Message;
    std::string id;
};

enum class ReferenceKind { Function, Message, Term, Variable };

struct ResolverError {
    enum class Kind {
        Reference,         // an unknown message, term, attribute, variable or function
        NoValue,           // a message referenced for its value has only attributes
        MissingDefault,    // no variant could be chosen
        Cyclic,            // a pattern refers to itself
        TooManyPlaceables, // expansion stopped at the placeable bound
    };
    Kind kind = Kind::Reference;
    ReferenceKind reference = ReferenceKind::Message;
    std::string id;
    std::optional<std::string> attribute;

    // "Unknown message: foo", "Unknown attribute: -term.attr", "Unknown variable: $x",
    // "Unknown function: NAME()", "No value: foo", "Cyclic reference", "Too many placeables".
    std::string message() const;
};

struct FluentError {
    FluentError(OverridingError error);
    FluentError(ParserError error);
    FluentError(ResolverError error);
    // Out of line: inlined variant moves trip a false uninitialised-use warning of g++ 12.
    FluentError(const FluentError&);
    FluentError(FluentError&&) noexcept;
    FluentError& operator=(const FluentError&);
    FluentError& operator=(FluentError&&) noexcept;
    ~FluentError();

    std::variant<OverridingError, ParserError, ResolverError> kind;
    std::string message() const;
};

} // namespace zub_fluent

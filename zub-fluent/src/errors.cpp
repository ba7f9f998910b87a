#include <zub_fluent/errors.hpp>

#include <fmt/format.h>

namespace zub_fluent {

std::string ResolverError::message() const
{
    switch (kind) {
    case Kind::Reference:
        if (attribute) {
            return fmt::format("Unknown attribute: {}{}.{}", reference == ReferenceKind::Term ? "-" : "", id, *attribute);
        }
        switch (reference) {
        case ReferenceKind::Function: return fmt::format("Unknown function: {}()", id);
        case ReferenceKind::Message: return fmt::format("Unknown message: {}", id);
        case ReferenceKind::Term: return fmt::format("Unknown term: -{}", id);
        case ReferenceKind::Variable: return fmt::format("Unknown variable: ${}", id);
        }
        break;
    case Kind::NoValue: return fmt::format("No value: {}", id);
    case Kind::MissingDefault: return "No default";
    case Kind::Cyclic: return "Cyclic reference";
    case Kind::TooManyPlaceables: return "Too many placeables";
    }
    return "Resolver error";
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
FluentError::FluentError(OverridingError error) : kind(std::move(error)) {}
FluentError::FluentError(ParserError error) : kind(std::move(error)) {}
FluentError::FluentError(ResolverError error) : kind(std::move(error)) {}
FluentError::FluentError(const FluentError&) = default;
FluentError::FluentError(FluentError&&) noexcept = default;
FluentError& FluentError::operator=(const FluentError&) = default;
FluentError& FluentError::operator=(FluentError&&) noexcept = default;
FluentError::~FluentError() = default;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

std::string FluentError::message() const
{
    struct Visitor {
        std::string operator()(const OverridingError& e) const
        {
            const char* what = e.kind == EntryKind::Message ? "message" : e.kind == EntryKind::Term ? "term" : "function";
            return fmt::format("attempted to override an existing {}: \"{}\"", what, e.id);
        }
        std::string operator()(const ParserError& e) const { return e.message(); }
        std::string operator()(const ResolverError& e) const { return e.message(); }
    };
    return std::visit(Visitor {}, kind);
}

} // namespace zub_fluent

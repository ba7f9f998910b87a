#pragma once

// The Fluent syntax parser. It never fails as a whole: an entry it cannot
// read becomes a Junk entry holding the raw text, with one annotation, and
// the same error is listed beside the resource.

#include <string>
#include <string_view>
#include <vector>

#include <zub_fluent/ast.hpp>

namespace zub_fluent {

enum class ParserErrorKind {
    ExpectedEntry,
    ExpectedToken,
    ExpectedCharRange,
    ExpectedMessageField,
    ExpectedTermField,
    ForbiddenCallee,
    MissingDefaultVariant,
    MissingVariants,
    MissingValue,
    MissingVariantKey,
    MissingLiteral,
    MultipleDefaultVariants,
    MessageReferenceAsSelector,
    TermReferenceAsSelector,
    MessageAttributeAsSelector,
    TermAttributeAsPlaceable,
    UnterminatedStringLiteral,
    PositionalArgumentFollowsNamed,
    DuplicatedNamedArgument,
    UnknownEscapeSequence,
    InvalidUnicodeEscapeSequence,
    UnbalancedClosingBrace,
    ExpectedInlineExpression,
    ExpectedSimpleExpressionAsSelector,
    NestingTooDeep,
};

struct ParserError {
    ParserErrorKind kind = ParserErrorKind::ExpectedEntry;
    std::string argument; // the expected token, for ExpectedToken and ExpectedCharRange
    ast::Span position;   // where reading stopped
    ast::Span slice;      // the text that became Junk

    // "E0003" style code, stable across releases.
    std::string_view code() const;
    // One lower-case sentence, without a final period.
    std::string message() const;
};

struct ParseResult {
    ast::Resource resource;
    std::vector<ParserError> errors;
};

// Nested placeables and call arguments deeper than this make the entry Junk,
// so hostile input cannot exhaust the stack.
inline constexpr int MAX_NESTING = 100;

ParseResult parse(std::string_view source);

} // namespace zub_fluent

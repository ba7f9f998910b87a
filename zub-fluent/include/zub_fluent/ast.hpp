#pragma once

// The syntax tree of a Fluent resource. Literal values are kept as written
// (escapes unprocessed); the resolver interprets them.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zub_fluent::ast {

// A heap cell with value semantics, for the recursive parts of the tree.
template <class T>
class Box {
public:
    Box(T value) : m_ptr(std::make_unique<T>(std::move(value))) {}
    Box(const Box& other) : m_ptr(std::make_unique<T>(*other.m_ptr)) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& other) { *m_ptr = *other.m_ptr; return *this; }
    Box& operator=(Box&&) noexcept = default;
    ~Box() = default;

    T& operator*() { return *m_ptr; }
    const T& operator*() const { return *m_ptr; }
    T* operator->() { return m_ptr.get(); }
    const T* operator->() const { return m_ptr.get(); }

private:
    std::unique_ptr<T> m_ptr;
};

struct Identifier {
    std::string name;
};

struct Expression;
struct InlineExpression;
struct PatternElement;

struct Pattern {
    std::vector<PatternElement> elements;
};

struct StringLiteral {
    std::string value; // raw, with escapes as written
};

struct NumberLiteral {
    std::string value;
};

struct NamedArgument {
    Identifier name;
    std::variant<StringLiteral, NumberLiteral> value;
};

struct CallArguments {
    std::vector<InlineExpression> positional;
    std::vector<NamedArgument> named;
};

struct FunctionReference {
    Identifier id;
    CallArguments arguments;
};

struct MessageReference {
    Identifier id;
    std::optional<Identifier> attribute;
};

struct TermReference {
    Identifier id;
    std::optional<Identifier> attribute;
    std::optional<CallArguments> arguments;
};

struct VariableReference {
    Identifier id;
};

// A placeable used as an inline expression: `{ { 3 } }`.
struct PlaceableExpression {
    Box<Expression> expression;
};

struct InlineExpression {
    std::variant<StringLiteral, NumberLiteral, FunctionReference, MessageReference, TermReference,
                 VariableReference, PlaceableExpression>
        kind;
};

struct Variant {
    std::variant<Identifier, NumberLiteral> key;
    Pattern value;
    bool is_default = false;
};

struct SelectExpression {
    InlineExpression selector;
    std::vector<Variant> variants;
};

struct Expression {
    std::variant<InlineExpression, SelectExpression> kind;
};

struct TextElement {
    std::string value;
};

struct Placeable {
    Expression expression;
};

struct PatternElement {
    std::variant<TextElement, Placeable> kind;
};

enum class CommentKind { Comment, GroupComment, ResourceComment };

struct Comment {
    CommentKind kind = CommentKind::Comment;
    std::string content;
};

struct Attribute {
    Identifier id;
    Pattern value;
};

struct Message {
    Identifier id;
    std::optional<Pattern> value;
    std::vector<Attribute> attributes;
    std::optional<Comment> comment;
};

struct Term {
    Identifier id;
    Pattern value;
    std::vector<Attribute> attributes;
    std::optional<Comment> comment;
};

struct Span {
    std::size_t start = 0;
    std::size_t end = 0;
};

struct Annotation {
    std::string code;
    std::string message;
    Span span;
};

struct Junk {
    std::string content;
    std::vector<Annotation> annotations;
};

struct Entry {
    std::variant<Message, Term, Comment, Junk> kind;
};

struct Resource {
    std::vector<Entry> body;
};

} // namespace zub_fluent::ast

#include <zub_fluent/parser.hpp>

#include <algorithm>
#include <limits>
#include <utility>

#include <fmt/format.h>

namespace zub_fluent {

namespace {

using namespace ast;

// Thrown inside the parser only; parse() turns it into Junk.
struct Failure {
    ParserErrorKind kind;
    std::size_t position;
    std::string argument;
};

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_id_char(int c) { return is_alpha(c) || is_digit(c) || c == '_' || c == '-'; }

bool is_callee(std::string_view name)
{
    for (char c : name) {
        if (!((c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-'))
            return false;
    }
    return true;
}

// One piece of a pattern before indentation is removed.
struct Piece {
    enum class Kind { Text, Indent, Placeable } kind;
    std::string_view text;     // Text
    std::size_t newlines = 0;  // Indent: line ends before the indentation
    std::size_t indent = 0;    // Indent: spaces of indentation
    std::optional<Placeable> placeable;
};

class Parser {
public:
    explicit Parser(std::string_view source) : m_s(source), m_n(source.size()) {}

    ParseResult run()
    {
        ParseResult result;
        skip_blank_block();
        std::optional<Comment> pending;
        while (m_p < m_n) {
            std::size_t start = m_p;
            Entry entry = entry_or_junk(start, result.errors);
            std::size_t blank_lines = skip_blank_block();

            if (auto* comment = std::get_if<Comment>(&entry.kind)) {
                if (pending)
                    result.resource.body.push_back(Entry { std::move(*pending) }), pending.reset();
                // A single-# comment directly above a message or term belongs to it.
                if (comment->kind == CommentKind::Comment && blank_lines == 0 && m_p < m_n) {
                    pending = std::move(*comment);
                    continue;
                }
                result.resource.body.push_back(std::move(entry));
                continue;
            }
            if (pending) {
                if (auto* message = std::get_if<Message>(&entry.kind))
                    message->comment = std::move(*pending);
                else if (auto* term = std::get_if<Term>(&entry.kind))
                    term->comment = std::move(*pending);
                else
                    result.resource.body.push_back(Entry { std::move(*pending) });
                pending.reset();
            }
            result.resource.body.push_back(std::move(entry));
        }
        if (pending)
            result.resource.body.push_back(Entry { std::move(*pending) });
        return result;
    }

private:
    std::string_view m_s;
    std::size_t m_n;
    std::size_t m_p = 0;
    int m_depth = 0;

    int cur() const { return m_p < m_n ? static_cast<unsigned char>(m_s[m_p]) : -1; }
    int at(std::size_t pos) const { return pos < m_n ? static_cast<unsigned char>(m_s[pos]) : -1; }
    bool eof() const { return m_p >= m_n; }

    // Length of the line end at pos (LF or CRLF), 0 when there is none.
    std::size_t newline_at(std::size_t pos) const
    {
        if (at(pos) == '\n')
            return 1;
        if (at(pos) == '\r' && at(pos + 1) == '\n')
            return 2;
        return 0;
    }

    [[noreturn]] void fail(ParserErrorKind kind, std::string argument = {}) const
    {
        throw Failure { kind, m_p, std::move(argument) };
    }

    void expect(char c)
    {
        if (cur() != static_cast<unsigned char>(c))
            fail(ParserErrorKind::ExpectedToken, std::string(1, c));
        ++m_p;
    }

    std::size_t skip_blank_inline()
    {
        std::size_t start = m_p;
        while (cur() == ' ')
            ++m_p;
        return m_p - start;
    }

    // Skips lines holding nothing but spaces; answers how many.
    std::size_t skip_blank_lines()
    {
        std::size_t lines = 0;
        for (;;) {
            std::size_t save = m_p;
            skip_blank_inline();
            if (std::size_t nl = newline_at(m_p)) {
                m_p += nl;
                ++lines;
                continue;
            }
            m_p = save;
            return lines;
        }
    }

    // Between entries, trailing spaces before the end of input count as one more blank line.
    std::size_t skip_blank_block()
    {
        std::size_t lines = skip_blank_lines();
        std::size_t save = m_p;
        skip_blank_inline();
        if (eof() && m_p > save)
            return lines + 1;
        m_p = save;
        return lines;
    }

    void skip_blank()
    {
        for (;;) {
            if (cur() == ' ')
                ++m_p;
            else if (std::size_t nl = newline_at(m_p))
                m_p += nl;
            else
                return;
        }
    }

    Entry entry_or_junk(std::size_t start, std::vector<ParserError>& errors)
    {
        try {
            return entry();
        } catch (const Failure& failure) {
            std::size_t end = junk_end(start, failure.position);
            m_p = end;
            ParserError error { failure.kind, failure.argument, { failure.position, failure.position }, { start, end } };
            Junk junk { std::string(m_s.substr(start, end - start)), {} };
            junk.annotations.push_back({ std::string(error.code()), error.message(), error.position });
            errors.push_back(std::move(error));
            return Entry { std::move(junk) };
        }
    }

    // Junk runs from the entry start, line by line, to the next line that looks
    // like the start of a message, a term or a comment.
    std::size_t junk_end(std::size_t start, std::size_t error_position) const
    {
        std::size_t p = start;
        std::size_t from = std::min(error_position, m_n == 0 ? 0 : m_n - 1);
        if (m_n > 0) {
            std::size_t last_newline = m_s.rfind('\n', from);
            if (last_newline != std::string_view::npos && last_newline > start)
                p = last_newline;
        }
        while (p < m_n) {
            if (m_s[p] != '\n') {
                ++p;
                continue;
            }
            ++p;
            int first = at(p);
            if (is_alpha(first) || first == '-' || first == '#')
                break;
        }
        return std::min(p, m_n);
    }

    Entry entry()
    {
        int c = cur();
        if (c == '#')
            return Entry { comment() };
        if (c == '-')
            return Entry { term() };
        if (is_alpha(c))
            return Entry { message() };
        fail(ParserErrorKind::ExpectedEntry);
    }

    void expect_line_end()
    {
        if (std::size_t nl = newline_at(m_p))
            m_p += nl;
        else if (!eof())
            fail(ParserErrorKind::ExpectedToken, "\u240A");
    }

    Comment comment()
    {
        std::size_t level = 0;
        while (cur() == '#' && level < 3)
            ++m_p, ++level;
        Comment result;
        result.kind = level == 1 ? CommentKind::Comment : level == 2 ? CommentKind::GroupComment : CommentKind::ResourceComment;
        bool first = true;
        for (;;) {
            if (!first)
                result.content.push_back('\n');
            first = false;
            if (cur() == ' ') {
                ++m_p;
                std::size_t start = m_p;
                while (!eof() && !newline_at(m_p))
                    ++m_p;
                result.content.append(m_s.substr(start, m_p - start));
            } else if (!eof() && !newline_at(m_p)) {
                fail(ParserErrorKind::ExpectedToken, " ");
            }
            if (eof())
                break;
            std::size_t next = m_p + newline_at(m_p);
            bool same_level = true;
            for (std::size_t i = 0; i < level; ++i)
                same_level = same_level && at(next + i) == '#';
            int after = at(next + level);
            if (same_level && (after == ' ' || after == -1 || newline_at(next + level))) {
                m_p = next + level;
                continue;
            }
            m_p = next;
            break;
        }
        return result;
    }

    Identifier identifier()
    {
        if (!is_alpha(cur()))
            fail(ParserErrorKind::ExpectedCharRange, "a-zA-Z");
        std::size_t start = m_p;
        while (is_id_char(cur()))
            ++m_p;
        return Identifier { std::string(m_s.substr(start, m_p - start)) };
    }

    Message message()
    {
        Message result;
        result.id = identifier();
        skip_blank_inline();
        expect('=');
        skip_blank_inline();
        result.value = pattern();
        result.attributes = attributes();
        if (!result.value && result.attributes.empty())
            fail(ParserErrorKind::ExpectedMessageField, result.id.name);
        expect_line_end();
        return result;
    }

    Term term()
    {
        ++m_p; // '-'
        Term result;
        result.id = identifier();
        skip_blank_inline();
        expect('=');
        skip_blank_inline();
        auto value = pattern();
        if (!value)
            fail(ParserErrorKind::ExpectedTermField, result.id.name);
        result.value = std::move(*value);
        result.attributes = attributes();
        expect_line_end();
        return result;
    }

    // Attributes end at the first one that does not read; the entry keeps
    // those before it and the rest of the text becomes Junk of its own.
    std::vector<Attribute> attributes()
    {
        std::vector<Attribute> result;
        for (;;) {
            std::size_t save = m_p;
            if (!newline_at(m_p))
                break;
            m_p += newline_at(m_p);
            skip_blank();
            if (cur() != '.') {
                m_p = save;
                break;
            }
            ++m_p;
            try {
                Attribute attribute;
                attribute.id = identifier();
                skip_blank_inline();
                expect('=');
                skip_blank_inline();
                auto value = pattern();
                if (!value)
                    fail(ParserErrorKind::MissingValue);
                attribute.value = std::move(*value);
                result.push_back(std::move(attribute));
            } catch (const Failure&) {
                m_p = save;
                break;
            }
        }
        return result;
    }

    static bool is_indented_char(int c)
    {
        return c != -1 && c != '[' && c != '*' && c != '.' && c != '{' && c != '}';
    }

    std::optional<Pattern> pattern()
    {
        std::vector<Piece> pieces;
        std::size_t common = std::numeric_limits<std::size_t>::max();
        for (;;) {
            int c = cur();
            if (c == -1)
                break;
            if (c == '{') {
                Piece piece { Piece::Kind::Placeable, {}, 0, 0, placeable() };
                pieces.push_back(std::move(piece));
                continue;
            }
            if (c == '}')
                fail(ParserErrorKind::UnbalancedClosingBrace);
            if (newline_at(m_p)) {
                std::size_t save = m_p;
                std::size_t newlines = skip_blank_lines();
                std::size_t indent = skip_blank_inline();
                int next = cur();
                if (next == '{' || (indent > 0 && is_indented_char(next) && !newline_at(m_p))) {
                    pieces.push_back(Piece { Piece::Kind::Indent, {}, newlines, indent, std::nullopt });
                    common = std::min(common, indent);
                    continue;
                }
                m_p = save;
                break;
            }
            std::size_t start = m_p;
            while (m_p < m_n) {
                char ch = m_s[m_p];
                if (ch == '{' || ch == '}' || ch == '\n' || (ch == '\r' && at(m_p + 1) == '\n'))
                    break;
                ++m_p;
            }
            pieces.push_back(Piece { Piece::Kind::Text, m_s.substr(start, m_p - start), 0, 0, std::nullopt });
        }
        if (pieces.empty())
            return std::nullopt;

        // A pattern that starts on its own line keeps none of the line ends before it.
        if (pieces.front().kind == Piece::Kind::Indent)
            pieces.front().newlines = 0;

        Pattern result;
        std::string text;
        auto flush = [&] {
            if (!text.empty())
                result.elements.push_back(PatternElement { TextElement { std::move(text) } });
            text.clear();
        };
        for (auto& piece : pieces) {
            switch (piece.kind) {
            case Piece::Kind::Text:
                text.append(piece.text);
                break;
            case Piece::Kind::Indent:
                text.append(piece.newlines, '\n');
                text.append(piece.indent - common, ' ');
                break;
            case Piece::Kind::Placeable:
                flush();
                result.elements.push_back(PatternElement { std::move(*piece.placeable) });
                break;
            }
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        flush();
        if (result.elements.empty())
            return std::nullopt;
        return result;
    }

    struct DepthGuard {
        Parser& parser;
        explicit DepthGuard(Parser& p) : parser(p)
        {
            if (++parser.m_depth > MAX_NESTING)
                parser.fail(ParserErrorKind::NestingTooDeep);
        }
        ~DepthGuard() { --parser.m_depth; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;
    };

    Placeable placeable()
    {
        DepthGuard guard(*this);
        ++m_p; // '{'
        skip_blank();
        Expression expr = expression();
        skip_blank();
        expect('}');
        return Placeable { std::move(expr) };
    }

    Expression expression()
    {
        std::size_t start = m_p;
        InlineExpression inline_expr = inline_expression();
        skip_blank();
        if (cur() == '-' && at(m_p + 1) == '>') {
            validate_selector(inline_expr, start);
            m_p += 2;
            skip_blank_inline();
            SelectExpression select { std::move(inline_expr), variants() };
            return Expression { std::move(select) };
        }
        if (auto* term = std::get_if<TermReference>(&inline_expr.kind); term && term->attribute) {
            m_p = start;
            fail(ParserErrorKind::TermAttributeAsPlaceable);
        }
        return Expression { std::move(inline_expr) };
    }

    void validate_selector(const InlineExpression& selector, std::size_t start)
    {
        ParserErrorKind kind;
        if (auto* message = std::get_if<MessageReference>(&selector.kind))
            kind = message->attribute ? ParserErrorKind::MessageAttributeAsSelector : ParserErrorKind::MessageReferenceAsSelector;
        else if (auto* term = std::get_if<TermReference>(&selector.kind); term && !term->attribute)
            kind = ParserErrorKind::TermReferenceAsSelector;
        else if (std::holds_alternative<PlaceableExpression>(selector.kind))
            kind = ParserErrorKind::ExpectedSimpleExpressionAsSelector;
        else
            return;
        m_p = start;
        fail(kind);
    }

    std::vector<Variant> variants()
    {
        std::vector<Variant> result;
        bool has_default = false;
        for (;;) {
            std::size_t save = m_p;
            if (!newline_at(m_p))
                break;
            m_p += newline_at(m_p);
            skip_blank();
            bool is_default = false;
            if (cur() == '*') {
                is_default = true;
                ++m_p;
            }
            if (cur() != '[') {
                if (is_default)
                    fail(ParserErrorKind::ExpectedToken, "[");
                m_p = save;
                break;
            }
            ++m_p;
            skip_blank();
            Variant variant;
            if (is_digit(cur()) || cur() == '-')
                variant.key = number_literal();
            else if (is_alpha(cur()))
                variant.key = identifier();
            else
                fail(ParserErrorKind::MissingVariantKey);
            skip_blank();
            expect(']');
            skip_blank_inline();
            auto value = pattern();
            if (!value)
                fail(ParserErrorKind::MissingValue);
            variant.value = std::move(*value);
            if (is_default) {
                if (has_default)
                    fail(ParserErrorKind::MultipleDefaultVariants);
                has_default = true;
            }
            variant.is_default = is_default;
            result.push_back(std::move(variant));
        }
        if (result.empty())
            fail(ParserErrorKind::MissingVariants);
        if (!has_default)
            fail(ParserErrorKind::MissingDefaultVariant);
        if (!newline_at(m_p))
            fail(ParserErrorKind::ExpectedToken, "\u240A");
        return result;
    }

    NumberLiteral number_literal()
    {
        std::size_t start = m_p;
        if (cur() == '-')
            ++m_p;
        if (!is_digit(cur()))
            fail(ParserErrorKind::ExpectedCharRange, "0-9");
        while (is_digit(cur()))
            ++m_p;
        if (cur() == '.') {
            ++m_p;
            if (!is_digit(cur()))
                fail(ParserErrorKind::ExpectedCharRange, "0-9");
            while (is_digit(cur()))
                ++m_p;
        }
        return NumberLiteral { std::string(m_s.substr(start, m_p - start)) };
    }

    StringLiteral string_literal()
    {
        ++m_p; // '"'
        std::size_t start = m_p;
        for (;;) {
            int c = cur();
            if (c == -1 || newline_at(m_p))
                fail(ParserErrorKind::UnterminatedStringLiteral);
            if (c == '"')
                break;
            if (c == '\\') {
                int e = at(m_p + 1);
                if (e == '"' || e == '\\') {
                    m_p += 2;
                } else if (e == 'u' || e == 'U') {
                    std::size_t digits = e == 'u' ? 4 : 6;
                    m_p += 2;
                    for (std::size_t i = 0; i < digits; ++i) {
                        if (!is_hex(cur()))
                            fail(ParserErrorKind::InvalidUnicodeEscapeSequence);
                        ++m_p;
                    }
                } else {
                    fail(ParserErrorKind::UnknownEscapeSequence);
                }
                continue;
            }
            ++m_p;
        }
        StringLiteral result { std::string(m_s.substr(start, m_p - start)) };
        ++m_p;
        return result;
    }

    // Looks past blanks for "(" without consuming them otherwise.
    bool call_follows()
    {
        std::size_t save = m_p;
        skip_blank();
        bool found = cur() == '(';
        if (!found)
            m_p = save;
        return found;
    }

    InlineExpression inline_expression()
    {
        int c = cur();
        if (c == '"')
            return InlineExpression { string_literal() };
        if (is_digit(c) || (c == '-' && is_digit(at(m_p + 1))))
            return InlineExpression { number_literal() };
        if (c == '-') {
            ++m_p;
            TermReference term;
            term.id = identifier();
            if (cur() == '.') {
                ++m_p;
                term.attribute = identifier();
            }
            if (call_follows())
                term.arguments = call_arguments();
            return InlineExpression { std::move(term) };
        }
        if (c == '$') {
            ++m_p;
            return InlineExpression { VariableReference { identifier() } };
        }
        if (c == '{')
            return InlineExpression { PlaceableExpression { Expression { std::move(placeable().expression) } } };
        if (is_alpha(c)) {
            std::size_t start = m_p;
            Identifier id = identifier();
            if (cur() == '.') {
                ++m_p;
                Identifier attribute = identifier();
                if (call_follows()) {
                    m_p = start;
                    fail(ParserErrorKind::ForbiddenCallee);
                }
                return InlineExpression { MessageReference { std::move(id), std::move(attribute) } };
            }
            if (call_follows()) {
                if (!is_callee(id.name)) {
                    m_p = start;
                    fail(ParserErrorKind::ForbiddenCallee);
                }
                return InlineExpression { FunctionReference { std::move(id), call_arguments() } };
            }
            return InlineExpression { MessageReference { std::move(id), std::nullopt } };
        }
        fail(ParserErrorKind::ExpectedInlineExpression);
    }

    CallArguments call_arguments()
    {
        DepthGuard guard(*this);
        ++m_p; // '('
        skip_blank();
        CallArguments result;
        for (;;) {
            if (cur() == ')')
                break;
            InlineExpression argument = inline_expression();
            auto* reference = std::get_if<MessageReference>(&argument.kind);
            bool named = false;
            if (reference && !reference->attribute) {
                std::size_t save = m_p;
                skip_blank();
                if (cur() == ':') {
                    ++m_p;
                    skip_blank();
                    NamedArgument arg { std::move(reference->id), StringLiteral {} };
                    if (cur() == '"')
                        arg.value = string_literal();
                    else if (is_digit(cur()) || cur() == '-')
                        arg.value = number_literal();
                    else
                        fail(ParserErrorKind::MissingLiteral);
                    for (const auto& other : result.named) {
                        if (other.name.name == arg.name.name)
                            fail(ParserErrorKind::DuplicatedNamedArgument, arg.name.name);
                    }
                    result.named.push_back(std::move(arg));
                    named = true;
                } else {
                    m_p = save;
                }
            }
            if (!named) {
                if (!result.named.empty())
                    fail(ParserErrorKind::PositionalArgumentFollowsNamed);
                result.positional.push_back(std::move(argument));
            }
            skip_blank();
            if (cur() == ',') {
                ++m_p;
                skip_blank();
                continue;
            }
            if (cur() != ')')
                fail(ParserErrorKind::ExpectedToken, ")");
        }
        ++m_p; // ')'
        return result;
    }
};

} // namespace

std::string_view ParserError::code() const
{
    switch (kind) {
    case ParserErrorKind::ExpectedEntry: return "E0002";
    case ParserErrorKind::ExpectedToken: return "E0003";
    case ParserErrorKind::ExpectedCharRange: return "E0004";
    case ParserErrorKind::ExpectedMessageField: return "E0005";
    case ParserErrorKind::ExpectedTermField: return "E0006";
    case ParserErrorKind::ForbiddenCallee: return "E0008";
    case ParserErrorKind::MissingDefaultVariant: return "E0010";
    case ParserErrorKind::MissingVariants: return "E0011";
    case ParserErrorKind::MissingValue: return "E0012";
    case ParserErrorKind::MissingVariantKey: return "E0013";
    case ParserErrorKind::MissingLiteral: return "E0014";
    case ParserErrorKind::MultipleDefaultVariants: return "E0015";
    case ParserErrorKind::MessageReferenceAsSelector: return "E0016";
    case ParserErrorKind::TermReferenceAsSelector: return "E0017";
    case ParserErrorKind::MessageAttributeAsSelector: return "E0018";
    case ParserErrorKind::TermAttributeAsPlaceable: return "E0019";
    case ParserErrorKind::UnterminatedStringLiteral: return "E0020";
    case ParserErrorKind::PositionalArgumentFollowsNamed: return "E0021";
    case ParserErrorKind::DuplicatedNamedArgument: return "E0022";
    case ParserErrorKind::UnknownEscapeSequence: return "E0025";
    case ParserErrorKind::InvalidUnicodeEscapeSequence: return "E0026";
    case ParserErrorKind::UnbalancedClosingBrace: return "E0027";
    case ParserErrorKind::ExpectedInlineExpression: return "E0028";
    case ParserErrorKind::ExpectedSimpleExpressionAsSelector: return "E0029";
    case ParserErrorKind::NestingTooDeep: return "E0030";
    }
    return "E0001";
}

std::string ParserError::message() const
{
    switch (kind) {
    case ParserErrorKind::ExpectedEntry: return "expected an entry start";
    case ParserErrorKind::ExpectedToken: return fmt::format("expected token: \"{}\"", argument);
    case ParserErrorKind::ExpectedCharRange: return fmt::format("expected a character from range: \"{}\"", argument);
    case ParserErrorKind::ExpectedMessageField: return fmt::format("expected message \"{}\" to have a value or attributes", argument);
    case ParserErrorKind::ExpectedTermField: return fmt::format("expected term \"-{}\" to have a value", argument);
    case ParserErrorKind::ForbiddenCallee: return "the callee has to be an upper-case identifier or a term";
    case ParserErrorKind::MissingDefaultVariant: return "expected one of the variants to be marked as default (*)";
    case ParserErrorKind::MissingVariants: return "expected at least one variant after \"->\"";
    case ParserErrorKind::MissingValue: return "expected value";
    case ParserErrorKind::MissingVariantKey: return "expected variant key";
    case ParserErrorKind::MissingLiteral: return "expected literal";
    case ParserErrorKind::MultipleDefaultVariants: return "only one variant can be marked as default (*)";
    case ParserErrorKind::MessageReferenceAsSelector: return "message references cannot be used as selectors";
    case ParserErrorKind::TermReferenceAsSelector: return "terms cannot be used as selectors";
    case ParserErrorKind::MessageAttributeAsSelector: return "attributes of messages cannot be used as selectors";
    case ParserErrorKind::TermAttributeAsPlaceable: return "attributes of terms cannot be used as placeables";
    case ParserErrorKind::UnterminatedStringLiteral: return "unterminated string expression";
    case ParserErrorKind::PositionalArgumentFollowsNamed: return "positional arguments must not follow named arguments";
    case ParserErrorKind::DuplicatedNamedArgument: return fmt::format("the \"{}\" argument appears twice", argument);
    case ParserErrorKind::UnknownEscapeSequence: return "unknown escape sequence";
    case ParserErrorKind::InvalidUnicodeEscapeSequence: return "invalid unicode escape sequence";
    case ParserErrorKind::UnbalancedClosingBrace: return "unbalanced closing brace in text element";
    case ParserErrorKind::ExpectedInlineExpression: return "expected an inline expression";
    case ParserErrorKind::ExpectedSimpleExpressionAsSelector: return "expected a simple expression as selector";
    case ParserErrorKind::NestingTooDeep: return "placeables are nested too deeply";
    }
    return "generic error";
}

ParseResult parse(std::string_view source)
{
    return Parser(source).run();
}

} // namespace zub_fluent

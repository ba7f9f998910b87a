// What the conformance trees do not show: error values, annotations, the
// nesting bound and line ends in text.

#include <string>

#include <gtest/gtest.h>

#include <zub_fluent/parser.hpp>

namespace zub_fluent {
namespace {

const ast::Message& message_at(const ParseResult& result, std::size_t index)
{
    return std::get<ast::Message>(result.resource.body.at(index).kind);
}

TEST(Parser, BrokenEntriesBecomeJunkWithOneErrorEach)
{
    struct Case {
        const char* source;
        const char* code;
        const char* why;
    };
    const Case cases[] = {
        { "key = {1x}\n", "E0003", "placeable not closed after a number" },
        { "0key = Value\n", "E0002", "identifier must start with a letter" },
        { "key =\n", "E0005", "message without value or attributes" },
        { "-term =\n    .attr = A\n", "E0006", "term without value" },
        { "key = {fun()}\n", "E0008", "lower-case callee" },
        { "key = { $x ->\n   [a] A\n}\n", "E0010", "no default variant" },
        { "key = { $x ->\n  *[a] A\n  *[b] B\n}\n", "E0015", "two default variants" },
        { "key = { msg ->\n  *[a] A\n}\n", "E0016", "message reference as selector" },
        { "key = { -term ->\n  *[a] A\n}\n", "E0017", "term value as selector" },
        { "key = { -term.attr }\n", "E0019", "term attribute as placeable" },
        { "key = { \"open\n", "E0020", "string literal runs into a line end" },
        { "key = { F(x: 1, 2) }\n", "E0021", "positional after named" },
        { "key = { F(x: 1, x: 2) }\n", "E0022", "duplicated named argument" },
        { "key = { \"\\x\" }\n", "E0025", "unknown escape" },
        { "key = { \"\\u12\" }\n", "E0026", "short unicode escape" },
        { "key = a }\n", "E0027", "closing brace in text" },
        { "key = { }\n", "E0028", "empty placeable" },
    };
    for (const auto& c : cases) {
        auto result = parse(c.source);
        SCOPED_TRACE(c.why);
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors[0].code(), c.code);
        EXPECT_FALSE(result.errors[0].message().empty());
        ASSERT_EQ(result.resource.body.size(), 1u);
        const auto& junk = std::get<ast::Junk>(result.resource.body[0].kind);
        EXPECT_EQ(junk.content, c.source);
        ASSERT_EQ(junk.annotations.size(), 1u);
        EXPECT_EQ(junk.annotations[0].code, c.code);
        EXPECT_EQ(result.errors[0].slice.start, 0u);
        EXPECT_EQ(result.errors[0].slice.end, std::string(c.source).size());
    }
}

TEST(Parser, EntriesAroundJunkSurvive)
{
    auto result = parse("a = A\nbroken = {\nb = B\n");
    ASSERT_EQ(result.resource.body.size(), 3u);
    EXPECT_EQ(message_at(result, 0).id.name, "a");
    EXPECT_EQ(std::get<ast::Junk>(result.resource.body[1].kind).content, "broken = {\n");
    EXPECT_EQ(message_at(result, 2).id.name, "b");
    EXPECT_EQ(result.errors.size(), 1u);
}

TEST(Parser, BrokenAttributeEndsTheMessageAndBecomesJunk)
{
    auto result = parse("key = Value\n    .good = G\n    .bad = {}\n");
    ASSERT_EQ(result.resource.body.size(), 2u);
    const auto& message = message_at(result, 0);
    ASSERT_EQ(message.attributes.size(), 1u);
    EXPECT_EQ(message.attributes[0].id.name, "good");
    EXPECT_EQ(std::get<ast::Junk>(result.resource.body[1].kind).content, "    .bad = {}\n");
}

TEST(Parser, CrlfLineEndsBecomeLfInText)
{
    auto result = parse("key =\r\n    one\r\n\r\n    two\r\n");
    ASSERT_TRUE(result.errors.empty());
    const auto& elements = message_at(result, 0).value->elements;
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(std::get<ast::TextElement>(elements[0].kind).value, "one\n\ntwo");
}

TEST(Parser, NestingIsBoundedBothWays)
{
    auto nested = [](int depth) {
        return "key = " + std::string(static_cast<std::size_t>(depth), '{') + "1" + std::string(static_cast<std::size_t>(depth), '}') + "\n";
    };
    EXPECT_TRUE(parse(nested(MAX_NESTING)).errors.empty());
    auto deep = parse(nested(MAX_NESTING + 1));
    ASSERT_EQ(deep.errors.size(), 1u);
    EXPECT_EQ(deep.errors[0].kind, ParserErrorKind::NestingTooDeep);

    // Far past the bound must still come back as one Junk, not a crash.
    auto hostile = parse(nested(100000));
    ASSERT_EQ(hostile.resource.body.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ast::Junk>(hostile.resource.body[0].kind));
}

TEST(Parser, CommentsAttachOnlyWhenDirectlyAbove)
{
    auto result = parse("# attached\nkey = A\n\n# alone\n\nother = B\n## group\nthird = C\n");
    ASSERT_EQ(result.resource.body.size(), 5u);
    ASSERT_TRUE(message_at(result, 0).comment);
    EXPECT_EQ(message_at(result, 0).comment->content, "attached");
    EXPECT_EQ(std::get<ast::Comment>(result.resource.body[1].kind).content, "alone");
    EXPECT_FALSE(message_at(result, 2).comment);
    EXPECT_EQ(std::get<ast::Comment>(result.resource.body[3].kind).kind, ast::CommentKind::GroupComment);
    EXPECT_FALSE(message_at(result, 4).comment);
}

} // namespace
} // namespace zub_fluent

#include "ast_json.hpp"

namespace zub_fluent::testing {

namespace {

using nlohmann::json;
using namespace ast;

json identifier(const Identifier& id) { return { { "type", "Identifier" }, { "name", id.name } }; }

json optional_identifier(const std::optional<Identifier>& id) { return id ? identifier(*id) : json(nullptr); }

json pattern(const Pattern& pattern);
json expression(const Expression& expression);

json literal(const StringLiteral& literal) { return { { "type", "StringLiteral" }, { "value", literal.value } }; }
json literal(const NumberLiteral& literal) { return { { "type", "NumberLiteral" }, { "value", literal.value } }; }

json inline_expression(const InlineExpression& expr);

json call_arguments(const CallArguments& args)
{
    json positional = json::array();
    for (const auto& arg : args.positional)
        positional.push_back(inline_expression(arg));
    json named = json::array();
    for (const auto& arg : args.named) {
        named.push_back({ { "type", "NamedArgument" },
                          { "name", identifier(arg.name) },
                          { "value", std::visit([](const auto& v) { return literal(v); }, arg.value) } });
    }
    return { { "type", "CallArguments" }, { "positional", positional }, { "named", named } };
}

json inline_expression(const InlineExpression& expr)
{
    struct Visitor {
        json operator()(const StringLiteral& v) const { return literal(v); }
        json operator()(const NumberLiteral& v) const { return literal(v); }
        json operator()(const FunctionReference& v) const
        {
            return { { "type", "FunctionReference" }, { "id", identifier(v.id) }, { "arguments", call_arguments(v.arguments) } };
        }
        json operator()(const MessageReference& v) const
        {
            return { { "type", "MessageReference" }, { "id", identifier(v.id) }, { "attribute", optional_identifier(v.attribute) } };
        }
        json operator()(const TermReference& v) const
        {
            return { { "type", "TermReference" },
                     { "id", identifier(v.id) },
                     { "attribute", optional_identifier(v.attribute) },
                     { "arguments", v.arguments ? call_arguments(*v.arguments) : json(nullptr) } };
        }
        json operator()(const VariableReference& v) const { return { { "type", "VariableReference" }, { "id", identifier(v.id) } }; }
        json operator()(const PlaceableExpression& v) const { return { { "type", "Placeable" }, { "expression", expression(*v.expression) } }; }
    };
    return std::visit(Visitor {}, expr.kind);
}

json expression(const Expression& expr)
{
    if (auto* select = std::get_if<SelectExpression>(&expr.kind)) {
        json variants = json::array();
        for (const auto& variant : select->variants) {
            json key = std::holds_alternative<Identifier>(variant.key) ? identifier(std::get<Identifier>(variant.key))
                                                                       : literal(std::get<NumberLiteral>(variant.key));
            variants.push_back({ { "type", "Variant" }, { "key", key }, { "value", pattern(variant.value) }, { "default", variant.is_default } });
        }
        return { { "type", "SelectExpression" }, { "selector", inline_expression(select->selector) }, { "variants", variants } };
    }
    return inline_expression(std::get<InlineExpression>(expr.kind));
}

json pattern(const Pattern& p)
{
    json elements = json::array();
    for (const auto& element : p.elements) {
        if (auto* text = std::get_if<TextElement>(&element.kind))
            elements.push_back({ { "type", "TextElement" }, { "value", text->value } });
        else
            elements.push_back({ { "type", "Placeable" }, { "expression", expression(std::get<Placeable>(element.kind).expression) } });
    }
    return { { "type", "Pattern" }, { "elements", elements } };
}

const char* comment_type(CommentKind kind)
{
    switch (kind) {
    case CommentKind::Comment: return "Comment";
    case CommentKind::GroupComment: return "GroupComment";
    case CommentKind::ResourceComment: return "ResourceComment";
    }
    return "Comment";
}

json comment(const Comment& c) { return { { "type", comment_type(c.kind) }, { "content", c.content } }; }

json attributes(const std::vector<Attribute>& attrs)
{
    json result = json::array();
    for (const auto& attr : attrs)
        result.push_back({ { "type", "Attribute" }, { "id", identifier(attr.id) }, { "value", pattern(attr.value) } });
    return result;
}

} // namespace

json to_json(const Resource& resource)
{
    json body = json::array();
    for (const auto& entry : resource.body) {
        if (auto* message = std::get_if<Message>(&entry.kind)) {
            body.push_back({ { "type", "Message" },
                             { "id", identifier(message->id) },
                             { "value", message->value ? pattern(*message->value) : json(nullptr) },
                             { "attributes", attributes(message->attributes) },
                             { "comment", message->comment ? comment(*message->comment) : json(nullptr) } });
        } else if (auto* term = std::get_if<Term>(&entry.kind)) {
            body.push_back({ { "type", "Term" },
                             { "id", identifier(term->id) },
                             { "value", pattern(term->value) },
                             { "attributes", attributes(term->attributes) },
                             { "comment", term->comment ? comment(*term->comment) : json(nullptr) } });
        } else if (auto* c = std::get_if<Comment>(&entry.kind)) {
            body.push_back(comment(*c));
        } else {
            const auto& junk = std::get<Junk>(entry.kind);
            body.push_back({ { "type", "Junk" }, { "annotations", json::array() }, { "content", junk.content } });
        }
    }
    return { { "type", "Resource" }, { "body", body } };
}

} // namespace zub_fluent::testing

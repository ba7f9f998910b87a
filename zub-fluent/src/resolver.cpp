// Formatting patterns: references, select expressions, functions and the
// fallbacks written in place of what cannot be resolved.

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>

#include <zub_base/utf8.hpp>
#include <zub_fluent/bundle.hpp>

namespace zub_fluent {

namespace {

using namespace ast;

// Plural rules of the bundle's language, made on first use.
struct PluralRulesMemo {
    explicit PluralRulesMemo(const LanguageIdentifier& language)
    {
        UErrorCode status = U_ZERO_ERROR;
        locale = icu::Locale::forLanguageTag(language.to_string(), status);
        if (U_FAILURE(status))
            locale = icu::Locale::getRoot();
    }

    // The CLDR category of the number, e.g. "one", "few", "other".
    std::optional<std::string> select(const FluentNumber& number)
    {
        auto& rules = number.options.type == PluralType::Ordinal ? ordinal : cardinal;
        UErrorCode status = U_ZERO_ERROR;
        if (!rules) {
            auto type = number.options.type == PluralType::Ordinal ? UPLURAL_TYPE_ORDINAL : UPLURAL_TYPE_CARDINAL;
            rules.reset(icu::PluralRules::forLocale(locale, type, status));
            if (U_FAILURE(status)) {
                rules.reset();
                return std::nullopt;
            }
        }
        // Visible fraction digits matter: "1.0" is "other" in English.
        int fraction = static_cast<int>(std::min<std::size_t>(number.options.minimum_fraction_digits.value_or(0), 20));
        auto it = formatters.find(fraction);
        if (it == formatters.end()) {
            auto made = icu::number::NumberFormatter::withLocale(locale).precision(icu::number::Precision::minFraction(fraction)).grouping(UNUM_GROUPING_OFF);
            it = formatters.emplace(fraction, std::move(made)).first;
        }
        auto formatted = it->second.formatDouble(number.value, status);
        if (U_FAILURE(status))
            return std::nullopt;
        icu::UnicodeString keyword = rules->select(formatted, status);
        if (U_FAILURE(status))
            return std::nullopt;
        std::string out;
        keyword.toUTF8String(out);
        return out;
    }

    icu::Locale locale;
    std::unique_ptr<icu::PluralRules> cardinal;
    std::unique_ptr<icu::PluralRules> ordinal;
    // By visible fraction digits (at most 21 entries).
    std::map<int, icu::number::LocalizedNumberFormatter> formatters;
};

struct Scope {
    const FluentBundle& bundle;
    const FluentArgs* args;
    std::vector<FluentError>& errors;
    // Inside a term reference only the term's own arguments are visible.
    const FluentArgs* local_args = nullptr;
    bool in_term = false;
    std::size_t placeables = 0;
    std::vector<const Pattern*> travelled;
    bool dirty = false;

    void add_error(ResolverError error) { errors.push_back(FluentError(std::move(error))); }
};

std::string unescape(std::string_view raw)
{
    if (raw.find('\\') == std::string_view::npos)
        return std::string(raw);
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c != '\\' || i + 1 >= raw.size()) {
            out.push_back(c);
            continue;
        }
        char e = raw[++i];
        if (e == 'u' || e == 'U') {
            std::size_t digits = e == 'u' ? 4 : 6;
            std::uint32_t cp = 0;
            auto [ptr, ec] = std::from_chars(raw.data() + i + 1, raw.data() + std::min(raw.size(), i + 1 + digits), cp, 16);
            (void)ptr;
            if (ec != std::errc())
                cp = zub_base::utf8::REPLACEMENT;
            zub_base::utf8::append(out, static_cast<char32_t>(cp));
            i += digits;
        } else {
            out.push_back(e);
        }
    }
    return out;
}

void write_expression(const Expression& expr, Scope& scope, std::string& out);
void write_inline(const InlineExpression& expr, Scope& scope, std::string& out);
FluentValue resolve_inline(const InlineExpression& expr, Scope& scope);

void write_text(std::string_view text, const Scope& scope, std::string& out)
{
    if (scope.bundle.transform())
        out += scope.bundle.transform()(text);
    else
        out += text;
}

// The bare form of an expression, written (between braces) in its place when it fails.
void write_error_form(const InlineExpression& expr, std::string& out)
{
    struct Visitor {
        std::string& out;
        void operator()(const StringLiteral& v) const { out += v.value; }
        void operator()(const NumberLiteral& v) const { out += v.value; }
        void operator()(const FunctionReference& v) const { out += v.id.name + "()"; }
        void operator()(const MessageReference& v) const
        {
            out += v.id.name;
            if (v.attribute)
                out += "." + v.attribute->name;
        }
        void operator()(const TermReference& v) const
        {
            out += "-" + v.id.name;
            if (v.attribute)
                out += "." + v.attribute->name;
        }
        void operator()(const VariableReference& v) const { out += "$" + v.id.name; }
        void operator()(const PlaceableExpression&) const { out += "???"; }
    };
    std::visit(Visitor { out }, expr.kind);
}

void write_fallback(const InlineExpression& expr, std::string& out)
{
    out.push_back('{');
    write_error_form(expr, out);
    out.push_back('}');
}

void write_value(const FluentValue& value, const InlineExpression& expr, Scope& scope, std::string& out)
{
    if (const auto& formatter = scope.bundle.formatter()) {
        if (auto text = formatter(value, scope.bundle.intls())) {
            out += *text;
            return;
        }
    }
    switch (value.kind()) {
    case FluentValue::Kind::String: out += *value.string(); return;
    case FluentValue::Kind::Number: out += value.number()->as_string(); return;
    case FluentValue::Kind::Custom: out += value.custom()->format(scope.bundle.intls()); return;
    case FluentValue::Kind::None:
    case FluentValue::Kind::Error: write_error_form(expr, out); return;
    }
}

bool needs_isolation(const Expression& expr)
{
    const auto* inline_expr = std::get_if<InlineExpression>(&expr.kind);
    if (!inline_expr)
        return true;
    return !std::holds_alternative<MessageReference>(inline_expr->kind) && !std::holds_alternative<TermReference>(inline_expr->kind)
        && !std::holds_alternative<StringLiteral>(inline_expr->kind);
}

void write_pattern(const Pattern& pattern, Scope& scope, std::string& out)
{
    for (const auto& element : pattern.elements) {
        if (scope.dirty)
            return;
        if (const auto* text = std::get_if<TextElement>(&element.kind)) {
            write_text(text->value, scope, out);
            continue;
        }
        const auto& expr = std::get<Placeable>(element.kind).expression;
        if (++scope.placeables > MAX_PLACEABLES) {
            scope.dirty = true;
            scope.add_error(ResolverError { ResolverError::Kind::TooManyPlaceables, ReferenceKind::Message, {}, std::nullopt });
            return;
        }
        bool isolate = scope.bundle.use_isolating() && pattern.elements.size() > 1 && needs_isolation(expr);
        if (isolate)
            out += FIRST_STRONG_ISOLATE;
        write_expression(expr, scope, out);
        if (isolate)
            out += POP_DIRECTIONAL_ISOLATE;
    }
}

// Writes a referenced pattern unless it is already being written (a cycle).
// When expansion stopped inside it, the reference's fallback follows what was written.
void track(const Pattern& pattern, const InlineExpression& reference, Scope& scope, std::string& out)
{
    if (std::find(scope.travelled.begin(), scope.travelled.end(), &pattern) != scope.travelled.end()) {
        scope.add_error(ResolverError { ResolverError::Kind::Cyclic, ReferenceKind::Message, {}, std::nullopt });
        write_fallback(reference, out);
        return;
    }
    scope.travelled.push_back(&pattern);
    write_pattern(pattern, scope, out);
    scope.travelled.pop_back();
    if (scope.dirty)
        write_fallback(reference, out);
}

FluentValue literal_value(const std::variant<StringLiteral, NumberLiteral>& literal)
{
    if (const auto* text = std::get_if<StringLiteral>(&literal))
        return FluentValue(unescape(text->value));
    auto number = FluentNumber::from_literal(std::get<NumberLiteral>(literal).value);
    return number ? FluentValue(*number) : FluentValue::error();
}

FluentArgs named_arguments(const std::vector<NamedArgument>& named)
{
    FluentArgs args;
    for (const auto& arg : named)
        args.set(arg.name.name, literal_value(arg.value));
    return args;
}

FluentValue call_function(const FunctionReference& ref, const FluentFunction& function, Scope& scope)
{
    std::vector<FluentValue> positional;
    positional.reserve(ref.arguments.positional.size());
    for (const auto& arg : ref.arguments.positional)
        positional.push_back(resolve_inline(arg, scope));
    FluentArgs named = named_arguments(ref.arguments.named);
    return function(positional, named);
}

bool variant_matches(const std::variant<Identifier, NumberLiteral>& key, const FluentValue& selector, Scope& scope)
{
    if (const auto* id = std::get_if<Identifier>(&key)) {
        if (const std::string* text = selector.string())
            return *text == id->name;
        if (const FluentNumber* number = selector.number()) {
            auto category = scope.bundle.intls().with<PluralRulesMemo>([&](PluralRulesMemo& memo) { return memo.select(*number); });
            return category && *category == id->name;
        }
        return false;
    }
    const FluentNumber* number = selector.number();
    if (!number)
        return false;
    auto key_number = FluentNumber::from_literal(std::get<NumberLiteral>(key).value);
    return key_number && key_number->value == number->value;
}

void write_select(const SelectExpression& select, Scope& scope, std::string& out)
{
    FluentValue selector = resolve_inline(select.selector, scope);
    if (selector.string() || selector.number()) {
        for (const auto& variant : select.variants) {
            if (variant_matches(variant.key, selector, scope)) {
                write_pattern(variant.value, scope, out);
                return;
            }
        }
    }
    for (const auto& variant : select.variants) {
        if (variant.is_default) {
            write_pattern(variant.value, scope, out);
            return;
        }
    }
    scope.add_error(ResolverError { ResolverError::Kind::MissingDefault, ReferenceKind::Message, {}, std::nullopt });
}

void write_expression(const Expression& expr, Scope& scope, std::string& out)
{
    if (const auto* select = std::get_if<SelectExpression>(&expr.kind))
        write_select(*select, scope, out);
    else
        write_inline(std::get<InlineExpression>(expr.kind), scope, out);
}

const FluentValue* variable(const VariableReference& ref, const Scope& scope)
{
    const FluentArgs* args = scope.in_term ? scope.local_args : scope.args;
    return args ? args->get(ref.id.name) : nullptr;
}

void write_message_reference(const MessageReference& ref, const InlineExpression& expr, Scope& scope, std::string& out)
{
    const Message* message = scope.bundle.message(ref.id.name);
    if (message) {
        if (ref.attribute) {
            for (const auto& attr : message->attributes) {
                if (attr.id.name == ref.attribute->name) {
                    track(attr.value, expr, scope, out);
                    return;
                }
            }
        } else if (message->value) {
            track(*message->value, expr, scope, out);
            return;
        } else {
            scope.add_error(ResolverError { ResolverError::Kind::NoValue, ReferenceKind::Message, ref.id.name, std::nullopt });
            write_fallback(expr, out);
            return;
        }
    }
    std::optional<std::string> attribute;
    if (ref.attribute)
        attribute = ref.attribute->name;
    scope.add_error(ResolverError { ResolverError::Kind::Reference, ReferenceKind::Message, ref.id.name, attribute });
    write_fallback(expr, out);
}

void write_term_reference(const TermReference& ref, const InlineExpression& expr, Scope& scope, std::string& out)
{
    const Term* term = scope.bundle.term(ref.id.name);
    const Pattern* pattern = nullptr;
    if (term && ref.attribute) {
        for (const auto& attr : term->attributes) {
            if (attr.id.name == ref.attribute->name)
                pattern = &attr.value;
        }
    } else if (term) {
        pattern = &term->value;
    }
    if (!pattern) {
        std::optional<std::string> attribute;
        if (ref.attribute)
            attribute = ref.attribute->name;
        scope.add_error(ResolverError { ResolverError::Kind::Reference, ReferenceKind::Term, ref.id.name, attribute });
        write_fallback(expr, out);
        return;
    }
    FluentArgs local = ref.arguments ? named_arguments(ref.arguments->named) : FluentArgs();
    const FluentArgs* saved_args = scope.local_args;
    bool saved_in_term = scope.in_term;
    scope.local_args = &local;
    scope.in_term = true;
    track(*pattern, expr, scope, out);
    scope.local_args = saved_args;
    scope.in_term = saved_in_term;
}

void write_inline(const InlineExpression& expr, Scope& scope, std::string& out)
{
    if (const auto* text = std::get_if<StringLiteral>(&expr.kind)) {
        out += unescape(text->value);
    } else if (const auto* number = std::get_if<NumberLiteral>(&expr.kind)) {
        auto value = FluentNumber::from_literal(number->value);
        write_value(value ? FluentValue(*value) : FluentValue::error(), expr, scope, out);
    } else if (const auto* message = std::get_if<MessageReference>(&expr.kind)) {
        write_message_reference(*message, expr, scope, out);
    } else if (const auto* term = std::get_if<TermReference>(&expr.kind)) {
        write_term_reference(*term, expr, scope, out);
    } else if (const auto* var = std::get_if<VariableReference>(&expr.kind)) {
        if (const FluentValue* value = variable(*var, scope)) {
            write_value(*value, expr, scope, out);
        } else {
            // Terms are parameterised by their callers: a missing argument there is no error.
            if (!scope.in_term)
                scope.add_error(ResolverError { ResolverError::Kind::Reference, ReferenceKind::Variable, var->id.name, std::nullopt });
            write_fallback(expr, out);
        }
    } else if (const auto* call = std::get_if<FunctionReference>(&expr.kind)) {
        const FluentFunction* function = scope.bundle.function(call->id.name);
        if (!function) {
            scope.add_error(ResolverError { ResolverError::Kind::Reference, ReferenceKind::Function, call->id.name, std::nullopt });
            write_fallback(expr, out);
            return;
        }
        write_value(call_function(*call, *function, scope), expr, scope, out);
    } else {
        write_expression(*std::get<PlaceableExpression>(expr.kind).expression, scope, out);
    }
}

FluentValue resolve_inline(const InlineExpression& expr, Scope& scope)
{
    if (const auto* text = std::get_if<StringLiteral>(&expr.kind))
        return FluentValue(unescape(text->value));
    if (const auto* number = std::get_if<NumberLiteral>(&expr.kind)) {
        auto value = FluentNumber::from_literal(number->value);
        return value ? FluentValue(*value) : FluentValue::error();
    }
    if (const auto* var = std::get_if<VariableReference>(&expr.kind)) {
        if (const FluentValue* value = variable(*var, scope))
            return *value;
        if (!scope.in_term)
            scope.add_error(ResolverError { ResolverError::Kind::Reference, ReferenceKind::Variable, var->id.name, std::nullopt });
        return FluentValue::error();
    }
    if (const auto* call = std::get_if<FunctionReference>(&expr.kind)) {
        const FluentFunction* function = scope.bundle.function(call->id.name);
        if (!function) {
            scope.add_error(ResolverError { ResolverError::Kind::Reference, ReferenceKind::Function, call->id.name, std::nullopt });
            return FluentValue::error();
        }
        return call_function(*call, *function, scope);
    }
    std::string text;
    write_inline(expr, scope, text);
    return FluentValue(std::move(text));
}

} // namespace

std::string FluentBundle::format_pattern(const ast::Pattern& pattern, const FluentArgs* args, std::vector<FluentError>& errors) const
{
    Scope scope { *this, args, errors, nullptr, false, 0, {}, false };
    std::string out;
    scope.travelled.push_back(&pattern);
    write_pattern(pattern, scope, out);
    return out;
}

} // namespace zub_fluent

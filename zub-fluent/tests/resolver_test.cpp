// Behaviour the fixtures leave open: isolation marks, plural categories from
// the locale's rules, the expansion bound, custom values and the memoizer.

#include <string>

#include <gtest/gtest.h>

#include <zub_base/panic.hpp>
#include <zub_fluent/builtins.hpp>
#include <zub_fluent/bundle.hpp>

namespace zub_fluent {
namespace {

LanguageIdentifier lang(std::string_view tag) { return LanguageIdentifier::parse(tag).value(); }

struct Formatted {
    std::string text;
    std::vector<FluentError> errors;
};

Formatted format(const FluentBundle& bundle, std::string_view id, const FluentArgs* args = nullptr)
{
    Formatted out;
    auto message = bundle.get_message(id);
    EXPECT_TRUE(message && message->value) << id;
    if (message && message->value)
        out.text = bundle.format_pattern(*message->value, args, out.errors);
    return out;
}

std::unique_ptr<FluentBundle> bundle_of(std::string_view tag, std::string_view source)
{
    auto bundle = std::make_unique<FluentBundle>(std::vector { lang(tag) });
    auto resource = FluentResource::from_source(source);
    EXPECT_TRUE(resource->errors.empty());
    EXPECT_TRUE(bundle->add_resource(resource).empty());
    return bundle;
}

TEST(Resolver, IsolatesPlaceablesUnlessSwitchedOff)
{
    auto bundle = bundle_of("en", "-brand = Zub\nname = Name\nhello = Hello { $user }!\nterm = Use { -brand } now\n"
                                  "only = { $user }\nliteral = a { \"b\" } c\nref = see { name }\n");
    FluentArgs args;
    args.set("user", "Ana");
    EXPECT_EQ(format(*bundle, "hello", &args).text, "Hello \u2068Ana\u2069!");
    EXPECT_EQ(format(*bundle, "only", &args).text, "Ana") << "a lone placeable needs no marks";
    EXPECT_EQ(format(*bundle, "term").text, "Use Zub now");
    EXPECT_EQ(format(*bundle, "literal").text, "a b c");
    EXPECT_EQ(format(*bundle, "ref").text, "see Name");

    bundle->set_use_isolating(false);
    EXPECT_EQ(format(*bundle, "hello", &args).text, "Hello Ana!");
}

TEST(Resolver, HasMessageAnswersForMessagesOnly)
{
    auto bundle = bundle_of("en", "-brand = Zub\nname = Name\ntitled =\n    .title = Title\n");
    EXPECT_TRUE(bundle->has_message("name"));
    EXPECT_TRUE(bundle->has_message("titled")) << "a message with attributes only is still a message";
    EXPECT_FALSE(bundle->has_message("brand")) << "a term is not a message";
    EXPECT_FALSE(bundle->has_message("-brand"));
    EXPECT_FALSE(bundle->has_message("missing"));
    EXPECT_FALSE(bundle->has_message(""));
}

TEST(Resolver, PluralCategoriesFollowTheBundleLanguage)
{
    const char* source = "items = { $n ->\n  [one] one\n  [few] few\n  [many] many\n *[other] other\n}\n"
                         "place = { NUMBER($n, type: \"ordinal\") ->\n  [one] st\n  [two] nd\n  [few] rd\n *[other] th\n}\n";
    struct Case {
        const char* tag;
        double n;
        const char* message;
        const char* expected;
    };
    const Case cases[] = {
        { "en", 1, "items", "one" },    { "en", 2, "items", "other" }, { "pl", 3, "items", "few" },
        { "pl", 5, "items", "many" },   { "ru", 21, "items", "one" },  { "ja", 1, "items", "other" },
        { "en", 2, "place", "nd" },     { "en", 23, "place", "rd" },   { "en", 11, "place", "th" },
    };
    for (const auto& c : cases) {
        auto bundle = bundle_of(c.tag, source);
        bundle->set_use_isolating(false);
        ASSERT_TRUE(bundle->add_function("NUMBER", &number_function).is_ok());
        FluentArgs args;
        args.set("n", c.n);
        EXPECT_EQ(format(*bundle, c.message, &args).text, c.expected) << c.tag << " " << c.n;
    }
}

TEST(Resolver, VisibleFractionDigitsChangeThePluralCategory)
{
    auto bundle = bundle_of("en", "a = { 1 ->\n  [one] one\n *[other] other\n}\nb = { 1.0 ->\n  [one] one\n *[other] other\n}\nc = { 1.50 }\n");
    EXPECT_EQ(format(*bundle, "a").text, "one");
    EXPECT_EQ(format(*bundle, "b").text, "other");
    EXPECT_EQ(format(*bundle, "c").text, "1.50") << "a literal keeps its fraction digits";
}

TEST(Resolver, WideReferenceTreesStopAtThePlaceableBound)
{
    // Each level refers to the previous one a hundred times: fully expanded it
    // would be 100^6 copies of the text.
    std::string source = "l0 = " + std::string(1000, 'x') + "\n";
    for (int level = 1; level <= 6; ++level) {
        source += "l" + std::to_string(level) + " =";
        for (int i = 0; i < 100; ++i)
            source += " {l" + std::to_string(level - 1) + "}";
        source += "\n";
    }
    auto bundle = bundle_of("en", source);
    bundle->set_use_isolating(false);
    auto out = format(*bundle, "l6");
    EXPECT_LT(out.text.size(), (MAX_PLACEABLES + 1) * 1100);
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_EQ(std::get<ResolverError>(out.errors[0].kind).kind, ResolverError::Kind::TooManyPlaceables);
}

TEST(Resolver, StringLiteralEscapesAreDecoded)
{
    auto bundle = bundle_of("en", R"(a = { "\u00E9\U01F602\"\\" })"
                                  "\n");
    EXPECT_EQ(format(*bundle, "a").text, "\u00E9\U0001F602\"\\");
}

class Stamp final : public FluentCustom {
public:
    std::string format(Memoizer& memoizer) const override { return "stamp in " + memoizer.language().to_string(); }
    std::string as_string_threadsafe() const override { return "stamp"; }
    std::string debug() const override { return "Stamp"; }
    bool equals(const FluentCustom& other) const override { return dynamic_cast<const Stamp*>(&other) != nullptr; }
};

TEST(Resolver, CustomValuesAndTheValueFormatter)
{
    auto bundle = bundle_of("de", "v = { $v }\nn = { $n }\n");
    FluentArgs args;
    args.set("v", FluentValue(std::make_shared<Stamp>()));
    args.set("n", 2.5);
    EXPECT_EQ(format(*bundle, "v", &args).text, "stamp in de");
    EXPECT_EQ(format(*bundle, "n", &args).text, "2.5");

    bundle->set_formatter([](const FluentValue& value, Memoizer&) -> std::optional<std::string> {
        if (value.number())
            return "#" + value.number()->as_string();
        return std::nullopt;
    });
    EXPECT_EQ(format(*bundle, "n", &args).text, "#2.5");
    EXPECT_EQ(format(*bundle, "v", &args).text, "stamp in de") << "other kinds keep their own rendering";
}

TEST(Resolver, ReenteringTheMemoizerPanics)
{
    Memoizer memoizer(lang("en"));
    struct Counter {
        explicit Counter(const LanguageIdentifier&) {}
        int uses = 0;
    };
    EXPECT_EQ(memoizer.with<Counter>([](Counter& c) { return ++c.uses; }), 1);
    EXPECT_EQ(memoizer.with<Counter>([](Counter& c) { return ++c.uses; }), 2) << "the object is kept";
    EXPECT_THROW(memoizer.with<Counter>([&](Counter&) { return memoizer.with<Counter>([](Counter& c) { return c.uses; }); }),
                 zub_base::Panic);
    EXPECT_EQ(memoizer.with<Counter>([](Counter& c) { return c.uses; }), 2) << "usable again after the panic";
}

TEST(Bundle, DuplicatesKeepTheFirstDefinitionUnlessOverriding)
{
    FluentBundle bundle({ lang("en") });
    EXPECT_TRUE(bundle.add_resource(FluentResource::from_source("a = first\n-t = T\n")).empty());
    auto errors = bundle.add_resource(FluentResource::from_source("a = second\n-t = U\n"));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].message(), "attempted to override an existing message: \"a\"");
    EXPECT_EQ(format(bundle, "a").text, "first");
    bundle.add_resource_overriding(FluentResource::from_source("a = third\n"));
    EXPECT_EQ(format(bundle, "a").text, "third");

    auto f = [](std::span<const FluentValue>, const FluentArgs&) { return FluentValue(); };
    EXPECT_TRUE(bundle.add_function("F", f).is_ok());
    EXPECT_FALSE(bundle.add_function("F", f).is_ok());
}

TEST(Values, NumberRenderingAndLiterals)
{
    struct Case {
        double value;
        std::optional<std::size_t> min_fraction;
        const char* expected;
    };
    const Case cases[] = {
        { 0.1, {}, "0.1" }, { 3, {}, "3" }, { 1e21, {}, "1000000000000000000000" }, { -2.5, 3, "-2.500" }, { 7, 2, "7.00" },
    };
    for (const auto& c : cases) {
        FluentNumber n { c.value, {} };
        n.options.minimum_fraction_digits = c.min_fraction;
        EXPECT_EQ(n.as_string(), c.expected);
    }
    FluentNumber huge { 1, {} };
    huge.options.minimum_fraction_digits = std::size_t(1) << 40;
    EXPECT_LT(huge.as_string().size(), 200u) << "padding is bounded";

    EXPECT_FALSE(FluentNumber::from_literal("1."));
    EXPECT_FALSE(FluentNumber::from_literal("x"));
    EXPECT_EQ(FluentNumber::from_literal("-0.50")->options.minimum_fraction_digits, 2u);
}

} // namespace
} // namespace zub_fluent

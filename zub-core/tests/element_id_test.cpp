#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/panic.hpp>
#include <zub_core/element_id/element_id.hpp>
#include <zub_core/element_id/registry.hpp>

using namespace zub_core::element_id;

namespace {

constexpr Declaration TAB { "tab", "velto", "2.0.0", "", 0, KEYED };
constexpr Declaration TAB_AGAIN { "tab", "velto", "2.0.0", "", 0, KEYED };

std::string text_of(const ElementId& id) { return std::string(id.text()); }

} // namespace

TEST(ElementIds, KeysArePercentEncodedByteByByte)
{
    struct Case {
        ElementId id;
        std::string_view want;
    };
    __extension__ using Int128 = __int128;
    __extension__ using Uint128 = unsigned __int128;
    const Case cases[] = {
        { ElementId::with_key(TAB, 3u), "tab:3" },
        { ElementId::with_key(TAB, "a b"), "tab:a%20b" },
        { ElementId::with_key(TAB, ""), "tab:" },
        { ElementId::with_key(TAB, "a b/ü"), "tab:a%20b%2F%C3%BC" },
        { ElementId::with_key(TAB, "é"), "tab:%C3%A9" },
        { ElementId::with_key(TAB, "~-._AZaz09"), "tab:~-._AZaz09" },
        { ElementId::with_key(TAB, "%"), "tab:%25" },
        { ElementId::with_key(TAB, "a:b"), "tab:a%3Ab" },
        { ElementId::with_key(TAB, std::string("\x01\x7f\xff", 3)), "tab:%01%7F%FF" },
        { ElementId::with_key(TAB, -5), "tab:-5" },
        { ElementId::with_key(TAB, std::int8_t { -128 }), "tab:-128" },
        { ElementId::with_key(TAB, std::uint8_t { 0 }), "tab:0" },
        { ElementId::with_key(TAB, std::numeric_limits<std::uint64_t>::max()), "tab:18446744073709551615" },
        { ElementId::with_key(TAB, std::numeric_limits<std::int64_t>::min()), "tab:-9223372036854775808" },
        { ElementId::with_key(TAB, std::numeric_limits<Uint128>::max()), "tab:340282366920938463463374607431768211455" },
        { ElementId::with_key(TAB, std::numeric_limits<Int128>::min()), "tab:-170141183460469231731687303715884105728" },
        { ElementId::with_key(TAB, std::size_t { 42 }), "tab:42" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.id.text(), c.want);
        EXPECT_EQ(&c.id.declaration(), &TAB);
    }
    const std::string owned = "row 1";
    EXPECT_EQ(text_of(ElementId::with_key(TAB, owned)), "tab:row%201");
}

TEST(ElementIds, EqualityIsByTextAlone)
{
    ElementId a = ElementId::with_key(TAB, 3);
    ElementId b = ElementId::with_key(TAB_AGAIN, "3");
    EXPECT_TRUE(ElementId::eq(a, b)) << "made from different declarations";
    EXPECT_NE(&a.declaration(), &b.declaration());
    EXPECT_NE(a, ElementId::with_key(TAB, 30));
    EXPECT_NE(ElementId::of(TAB), ElementId::with_key(TAB, "")) << "\"tab\" is not \"tab:\"";
    ElementId copy = a;
    EXPECT_EQ(copy, a);
}

TEST(ElementIds, AStaticIdentifierRefersToItsDeclaredName)
{
    // Built as a constant, without allocating.
    static constexpr ElementId id = ElementId::of(TAB);
    EXPECT_EQ(id.text(), "tab");
    EXPECT_EQ(id.text().data(), TAB.name.data()) << "no copy of the name";
}

TEST(ElementIds, FamilyIsTheTextBeforeTheFirstSingleColon)
{
    struct Case {
        std::string_view text, want;
    };
    const Case cases[] = {
        { "tab:3", "tab" },
        { "zub::search", "zub::search" },
        { "zub::search:x", "zub::search" },
        { "tab:", "tab" },
        { "address_bar", "address_bar" },
        { "a::b::c:k", "a::b::c" },
        { "tab:a::b", "tab" },
        { "a:::b", "a::" },
        { ":x", "" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(family_of(c.text), c.want) << c.text;
}

namespace {

// Whether the build accepts a declaration of the name: a name the rules
// refuse is not a constant expression, so the requirement is not met.
template <std::size_t N>
struct Name {
    char bytes[N] {};
    constexpr Name(const char (&text)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            bytes[i] = text[i];
    }
    constexpr std::string_view view() const { return { bytes, N - 1 }; }
};

template <Name name>
constexpr bool builds = requires { typename std::integral_constant<std::size_t, validate_name(name.view()).size()>; };

} // namespace

static_assert(builds<"tab">);
static_assert(builds<"a1">);
static_assert(builds<"zub::search">);
static_assert(builds<"a_b_c">);
static_assert(builds<"zub::sidebar_toggle">);
static_assert(!builds<"">);
static_assert(!builds<"Tab">);
static_assert(!builds<"tab-bar">);
static_assert(!builds<"a__b">);
static_assert(!builds<"_a">);
static_assert(!builds<"a_">);
static_assert(!builds<"a::">);
static_assert(!builds<"::a">);
static_assert(!builds<"a:b">);
static_assert(!builds<"a:::b">);
static_assert(!builds<"type">);
static_assert(!builds<"zub::type">);
static_assert(!builds<"1tab">);
static_assert(checked_name("zub::search") == "zub::search");

TEST(ElementIds, NamesThatBreakTheRulesAreRefusedWithTheirRule)
{
    struct Case {
        std::string_view name, message;
    };
    const Case cases[] = {
        { "", "element ID must not be empty" },
        { "Tab", "element IDs use lowercase ASCII snake_case, not raw identifiers" },
        { "tab-bar", "element IDs use lowercase ASCII snake_case, not raw identifiers" },
        { "tab bar", "element IDs use lowercase ASCII snake_case, not raw identifiers" },
        { "a__b", "double underscore in element ID" },
        { "_a", "element ID must start with a lowercase ASCII letter" },
        { "zub::9a", "element ID must start with a lowercase ASCII letter" },
        { "a_", "element ID must not end with underscore" },
        { "a::", "empty element ID namespace segment" },
        { "::a", "empty element ID namespace segment" },
        { "a:::b", "empty element ID namespace segment" },
        { "a:b", "invalid namespace separator" },
        { "a:", "invalid namespace separator" },
        { "type", "type is a keyword, not an element ID" },
        { "zub::self::x", "self is a keyword, not an element ID" },
        { "macro_rules", "macro_rules is a keyword, not an element ID" },
        // A segment is walked to its end before its own rules apply.
        { "_A", "element IDs use lowercase ASCII snake_case, not raw identifiers" },
        { "r#type", "element IDs use lowercase ASCII snake_case, not raw identifiers" },
    };
    for (const Case& c : cases) {
        try {
            (void)validate_name(c.name);
            ADD_FAILURE() << "accepted: " << c.name;
        } catch (const zub_base::Panic& panic) {
            EXPECT_EQ(panic.text(), c.message) << c.name;
        }
    }
    for (std::string_view good : { "tab", "a1", "zub::search", "a_b_c", "types", "zub::self_test" })
        EXPECT_EQ(validate_name(good), good);
}

TEST(ElementIdRegistry, MergesAgreeingDeclarationsInNameOrder)
{
    const Declaration b1 { "bookmark", "velto", "2.0.0", "", 0, STATIC };
    const Declaration a1 { "address_bar", "velto", "2.0.0", "", 0, STATIC };
    const Declaration b2 { "bookmark", "velto", "2.0.0", "src/chrome.cpp", 40, STATIC };
    const Declaration b3 { "bookmark", "velto", "2.0.0", "src/bar.cpp", 7, STATIC };
    const Declaration b4 { "bookmark", "velto", "2.0.0", "src/chrome.cpp", 40, STATIC };
    const Declaration z { "zub::search", "zub-pieces", "0.7.8", "", 0, STATIC };

    for (auto order : { std::vector<const Declaration*> { &b1, &a1, &b2, &z, &b3, &b4 },
                        std::vector<const Declaration*> { &z, &b4, &b3, &a1, &b2, &b1 } }) {
        Registry built = build_registry(order);
        ASSERT_TRUE(built.is_ok()) << built.error();
        const std::vector<RegisteredId>& entries = built.value();
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].name, "address_bar");
        EXPECT_TRUE(entries[0].locations.empty());
        EXPECT_EQ(entries[1], (RegisteredId { "bookmark", "velto", "2.0.0", { "src/bar.cpp:7", "src/chrome.cpp:40" },
                                              STATIC }));
        EXPECT_EQ(entries[2].name, "zub::search");
    }
    Registry empty = build_registry({});
    ASSERT_TRUE(empty.is_ok());
    EXPECT_TRUE(empty.value().empty()) << "an empty table is an empty registry, not an error";
}

TEST(ElementIdRegistry, DisagreeingDeclarationsFailWithTheFirstMetDescribedFirst)
{
    const Declaration old_version { "tab", "velto", "1.9.0", "", 0, KEYED };
    const Declaration placed { "tab", "velto", "2.0.0", "src/tabs.cpp", 12, STATIC };
    const Declaration other_package { "tab", "zub-pieces", "2.0.0", "", 0, KEYED };
    struct Case {
        std::vector<const Declaration*> table;
        std::string want;
    };
    const Case cases[] = {
        { { &TAB, &old_version },
          "conflicting element ID declaration: tab (keyed in velto 2.0.0; keyed in velto 1.9.0)" },
        { { &old_version, &TAB },
          "conflicting element ID declaration: tab (keyed in velto 1.9.0; keyed in velto 2.0.0)" },
        { { &TAB, &placed },
          "conflicting element ID declaration: tab (keyed in velto 2.0.0; static in velto 2.0.0 at src/tabs.cpp:12)" },
        { { &placed, &TAB },
          "conflicting element ID declaration: tab (static in velto 2.0.0 at src/tabs.cpp:12; keyed in velto 2.0.0)" },
        { { &TAB, &TAB_AGAIN, &other_package },
          "conflicting element ID declaration: tab (keyed in velto 2.0.0; keyed in zub-pieces 2.0.0)" },
    };
    for (const Case& c : cases) {
        Registry built = build_registry(c.table);
        ASSERT_TRUE(built.is_error()) << c.want;
        EXPECT_EQ(built.error(), c.want);
    }
}

namespace {

ElementId address_bar_in_toolbar() { return ZUB_ELEMENT_ID("zub_test::address_bar"); }
ElementId address_bar_in_menu() { return ZUB_ELEMENT_ID("zub_test::address_bar"); }
ElementId tab_card(std::uint32_t key) { return ZUB_ELEMENT_ID_KEYED("zub_test::tab_card", key); }

} // namespace

TEST(ElementIdRegistry, TheProgramsDeclarationsFormTheRegistry)
{
    ElementId toolbar = address_bar_in_toolbar();
    EXPECT_EQ(toolbar, address_bar_in_menu());
    EXPECT_NE(&toolbar.declaration(), &address_bar_in_menu().declaration()) << "two declaring sites";
    EXPECT_EQ(tab_card(4).text(), "zub_test::tab_card:4");
    EXPECT_EQ(tab_card(4).declaration().keyed, KEYED);

    EXPECT_EQ(declarations().size(), 3u) << "the sites of this program, however often they ran";
    const Registry& built = registry();
    ASSERT_TRUE(built.is_ok()) << built.error();
    EXPECT_EQ(built.value(),
              (std::vector<RegisteredId> { { "zub_test::address_bar", "zub-core-tests", "0.1.0", {}, STATIC },
                                           { "zub_test::tab_card", "zub-core-tests", "0.1.0", {}, KEYED } }));
    EXPECT_EQ(&registry(), &built) << "built once";
}

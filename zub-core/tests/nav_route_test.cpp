// Route texts: parsing, encoding, the percent coding of their parts, and the
// query pairs of the latest navigation.

#include <gtest/gtest.h>

#include <zub_core/nav/controller.hpp>
#include <zub_core/nav/navigate.hpp>
#include <zub_core/nav/route.hpp>

using namespace zub_core::nav;

namespace {

using Segments = std::vector<std::string>;

TEST(Route, ParsesTheGrammar)
{
    struct Case {
        const char* route;
        Segments segments;
        RoutePairs params;
        const char* why;
    };
    const Case cases[] = {
        { "", {}, {}, "the empty route" },
        { "/", {}, {}, "a lone slash" },
        { "/library//history/", { "library", "history" }, {}, "leading, doubled and trailing slashes" },
        { "a?x=1&&y&=z&k=v=w", { "a" }, { { "x", "1" }, { "y", "" }, { "", "z" }, { "k", "v=w" } },
          "empty pieces dropped, key without value, empty key, value with '='" },
        { "a?b?c=d", { "a" }, { { "b?c", "d" } }, "a later '?' belongs to the query" },
        { "?q=1", {}, { { "q", "1" } }, "a query without path" },
        { "a+b?c+d=e+f", { "a+b" }, { { "c+d", "e+f" } }, "'+' stays '+'" },
        { "a%2Fb/c%20d?k%3D=v%26w", { "a/b", "c d" }, { { "k=", "v&w" } }, "parts are decoded" },
        { "caf\xC3\xA9", { "caf\xC3\xA9" }, {}, "letters outside ASCII" },
    };
    for (const Case& c : cases) {
        ParsedRoute parsed = parse_route(c.route);
        EXPECT_EQ(parsed.segments, c.segments) << c.why;
        EXPECT_EQ(parsed.params, c.params) << c.why;
    }
}

TEST(Route, EncodesSegmentsAndPairs)
{
    struct Case {
        Segments segments;
        RoutePairs params;
        const char* text;
    };
    const Case cases[] = {
        { { "a/b", "c d" }, {}, "a%2Fb/c d" },
        { {}, { { "q", "a&b" } }, "?q=a%26b" },
        { {}, {}, "" },
        { { "library", "history" }, { { "k", "1" }, { "=", "?" } }, "library/history?k=1&%3D=%3F" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(encode_route(c.segments, c.params), c.text);
}

TEST(Route, PercentCoding)
{
    EXPECT_EQ(percent_encode("%&/=?"), "%25%26%2F%3D%3F");
    EXPECT_EQ(percent_encode(" +#\x01\xC3\xA9"), " +#\x01\xC3\xA9");

    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        { "%4", "%4" },         // too short
        { "%zz", "%zz" },       // not hexadecimal
        { "100%", "100%" },     // at the end
        { "%41%42", "AB" },
        { "%2f", "/" },         // lower-case digits
        { "%%41", "%A" },       // the first '%' is kept and the scan resumes after it
        { "%FF", "\xEF\xBF\xBD" }, // invalid UTF-8 becomes U+FFFD
        { "%C3%A9", "\xC3\xA9" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

TEST(Route, EncodingThenParsingIsLossless)
{
    const Segments segments = { "a/b", "", "?&=%", "caf\xC3\xA9", "100%25" };
    const RoutePairs params = { { "k&=", "v?/%" }, { "", "" }, { "x", "a=b=c" } };
    ParsedRoute back = parse_route(encode_route(segments, params));
    EXPECT_EQ(back.segments, (Segments { "a/b", "?&=%", "caf\xC3\xA9", "100%25" })); // the empty one is gone
    EXPECT_EQ(back.params, params);
}

class RouteParams : public ::testing::Test {
protected:
    void SetUp() override { clear_controllers(); }
    void TearDown() override { clear_controllers(); }
};

TEST_F(RouteParams, FirstPairOfAKeyCaseSensitive)
{
    EXPECT_TRUE(route_params()->empty());
    navigate("a?k=1&k=2");
    EXPECT_EQ(route_param("k"), "1");
    EXPECT_EQ(route_param("K"), std::nullopt);
}

TEST_F(RouteParams, AHandleKeepsItsListAndAFailedNavigationStillReplacesIt)
{
    navigate("x?k=1");
    auto before = route_params();
    EXPECT_FALSE(navigate("nobody?k=2")); // no controller registered
    EXPECT_EQ(*before, (RoutePairs { { "k", "1" } }));
    EXPECT_EQ(route_param("k"), "2");
    clear_controllers();
    EXPECT_TRUE(route_params()->empty());
    EXPECT_EQ(before->size(), 1u);
}

} // namespace

#include <gtest/gtest.h>

#include "../src/hashing.hpp"
#include "support.hpp"

namespace velto_filters {
namespace {

using testing::engine_of;
using testing::request;

const char* LIST = R"(||ads.example.com^
||t.net^$third-party
/banner/*/ad.$image
/ad[0-9]+\.js/$script
@@||ads.example.com/ok^
||x.org^$important,domain=site.org
##.ad
example.com##.local
@@||quiet.com^$generichide
@@||free.org^$document
@@|https://open.net/free/$document
)";

struct Probe {
    std::string_view url, page, type;
};
const Probe PROBES[] = {
    { "https://ads.example.com/x", "https://o.com/", "script" },
    { "https://ads.example.com/ok/", "https://o.com/", "script" },
    { "https://t.net/", "https://o.com/", "image" },
    { "https://cdn.com/banner/1/ad.png", "https://o.com/", "image" },
    { "https://cdn.com/ad12.js", "https://o.com/", "script" },
    { "https://x.org/", "https://www.site.org/", "script" },
    { "https://clean.com/", "https://o.com/", "script" },
    { "https://ads.example.com/x", "https://www.free.org/", "script" },
    { "https://ads.example.com/x", "https://open.net/free/page", "script" },
};

void expect_same_answers(const Engine& a, const Engine& b)
{
    for (const Probe& p : PROBES) {
        Request r = request(p.url, p.page, p.type);
        CheckResult x = a.check(r), y = b.check(r);
        EXPECT_EQ(x.matched, y.matched) << p.url;
        EXPECT_EQ(x.exception, y.exception) << p.url;
        EXPECT_EQ(x.important, y.important) << p.url;
        EXPECT_EQ(a.filter_text(x.filter), b.filter_text(y.filter)) << p.url;
    }
    for (std::string_view page : { "https://example.com/", "https://quiet.com/" }) {
        CosmeticResources x = a.cosmetic_resources(page), y = b.cosmetic_resources(page);
        EXPECT_EQ(x.hide_selectors, y.hide_selectors) << page;
        EXPECT_EQ(x.generichide, y.generichide) << page;
    }
    std::vector<std::string> classes { "ad" };
    EXPECT_EQ(a.hidden_class_id_selectors(classes, {}, {}), b.hidden_class_id_selectors(classes, {}, {}));
}

TEST(Serialisation, RoundTripGivesTheSameAnswers)
{
    Engine built = engine_of(LIST);
    std::string bytes = built.serialize();
    Engine loaded;
    ASSERT_TRUE(loaded.deserialize(bytes));
    expect_same_answers(built, loaded);
    EXPECT_EQ(loaded.serialize(), bytes) << "serialising a loaded engine gives the same bytes";
    EXPECT_TRUE(built.check(request("https://ads.example.com/x", "https://o.com/", "script")).matched)
        << "the probes do exercise the filters";
}

TEST(Serialisation, ForeignAndDamagedDataIsRefused)
{
    Engine built = engine_of(LIST);
    std::string bytes = built.serialize();

    Engine engine = engine_of(LIST);
    EXPECT_EQ(engine.deserialize("").error(), LoadError::NotAnEngine);
    EXPECT_EQ(engine.deserialize("ZUBADBK\x01 something else").error(), LoadError::NotAnEngine);
    std::string other = bytes;
    other[8] = static_cast<char>(other[8] + 1);
    EXPECT_EQ(engine.deserialize(other).error(), LoadError::OtherVersion);
    EXPECT_EQ(engine.deserialize(bytes + "x").error(), LoadError::Damaged) << "nothing may follow";

    // Every truncation is refused, and a refused load leaves the engine as it was.
    for (std::size_t n = 0; n < bytes.size(); ++n)
        ASSERT_TRUE(engine.deserialize(std::string_view(bytes).substr(0, n)).is_error()) << n;
    expect_same_answers(built, engine);
}

TEST(Serialisation, CorruptedOffsetsAreCaughtNotFollowed)
{
    Engine built = engine_of(LIST);
    std::string bytes = built.serialize();
    // Overwrite every 4-byte word in turn with a huge value: the load either
    // refuses the data or the engine stays usable (this runs under the sanitizers).
    std::size_t refused = 0;
    for (std::size_t at = 12; at + 4 <= bytes.size(); at += 4) {
        std::string damaged = bytes;
        damaged.replace(at, 4, "\xff\xff\xff\x7f");
        Engine engine;
        if (engine.deserialize(damaged).is_error()) {
            ++refused;
        } else {
            for (const Probe& p : PROBES)
                (void)engine.check(request(p.url, p.page, p.type));
            (void)engine.cosmetic_resources("https://example.com/");
        }
    }
    EXPECT_GT(refused, bytes.size() / 4 / 2) << "most words are lengths or offsets";
}

TEST(Serialisation, AnEmptyEngineRoundTrips)
{
    Engine empty;
    Engine loaded = engine_of(LIST);
    ASSERT_TRUE(loaded.deserialize(empty.serialize()));
    EXPECT_FALSE(loaded.check(request("https://ads.example.com/x", "https://o.com/", "script")).matched);
    EXPECT_EQ(loaded.network_filter_count(), 0u);
}

// Hashes decide where a serialised engine keeps its filters: they are the
// 64-bit FNV-1a of the text, whatever the length, or stored engines would be
// read wrongly. Lengths around each step of four bytes.
TEST(Serialisation, TextHashesAreFnv1a)
{
    struct Case {
        std::string_view text;
        std::uint64_t hash;
    } cases[] = {
        { "", 0xcbf29ce484222325ULL },
        { "a", 0xaf63dc4c8601ec8cULL },
        { "abc", 0xe71fa2190541574bULL },
        { "abcd", 0xfc179f83ee0724ddULL },
        { "abcde", 0x6348c52d762364a8ULL },
        { "foobar", 0x85944171f73967e8ULL },
        { "abcdefgh", 0x25da8c1836a8d66dULL },
        { "doubleclick", 0x0fb2afa7d83e8aa0ULL },
        { "ads.example.com", 0xc0933158979aa55eULL },
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::fnv1a(c.text), c.hash) << '"' << c.text << '"';
}

} // namespace
} // namespace velto_filters

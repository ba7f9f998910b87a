#include <thread>

#include <gtest/gtest.h>

#include <velto_adblock/update.hpp>

#include "support.hpp"

namespace velto_adblock {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

TEST(ListState, StateFileLayout)
{
    ListStates states;
    EXPECT_EQ(state_json(states), "{\n  \"version\": 1,\n  \"lists\": {}\n}");
    ListState s;
    s.url = "https://a.example/l.txt";
    s.fetched_at = 10;
    s.failures = 2;
    s.bytes = 5;
    s.content_hash = "00000000000000ff";
    s.rules = { 3, 2, 1 };
    s.last_result = UpdateOutcome::failed("x: HTTP 500");
    states[SourceId("zeta")] = ListState {};
    states[SourceId("alpha")] = s;
    std::string text = state_json(states);
    EXPECT_LT(text.find("\"alpha\""), text.find("\"zeta\""));
    EXPECT_NE(text.find("    \"alpha\": {\n      \"url\": \"https://a.example/l.txt\",\n      \"etag\": null,\n"
                        "      \"last_modified\": null,\n      \"fetched_at\": 10,\n"),
              std::string::npos);
    EXPECT_NE(text.find("\"rules\": {\n        \"network\": 3,\n        \"cosmetic\": 2,\n        \"unsupported\": 1\n      },\n"
                        "      \"last_result\": {\n        \"result\": \"failed\",\n        \"error\": \"x: HTTP 500\"\n      }"),
              std::string::npos);
    EXPECT_NE(text.back(), '\n');
    auto back = parse_state(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, states);
}

TEST(ListState, ReadingIsLenientOnlyWhereItMayBe)
{
    EXPECT_EQ(parse_state(R"({"version":2,"lists":{"a":{}}})"), std::nullopt);
    EXPECT_EQ(parse_state(R"({"lists":{"a":{}}})"), std::nullopt);
    EXPECT_EQ(parse_state("not json"), std::nullopt);
    EXPECT_EQ(parse_state(R"({"version":1,"lists":{"a":{"failures":null}}})"), std::nullopt);
    EXPECT_EQ(parse_state(R"({"version":1,"lists":{"a":{"last_result":{"result":"odd"}}}})"), std::nullopt);
    auto lenient = parse_state(R"({"lists":{"a":{"bytes":7,"extra":true,"rules":{"network":1}}},"version":1,"more":0})");
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->at(SourceId("a")).bytes, 7u);
    EXPECT_EQ(lenient->at(SourceId("a")).rules.network, 1u);
    EXPECT_EQ(lenient->at(SourceId("a")).url, std::nullopt);

    TempDir dir;
    EXPECT_TRUE(read_state(dir.path()).empty());
    testing::write_text(dir.path() / "state.json", "{broken");
    EXPECT_TRUE(read_state(dir.path()).empty());
}

TEST(ListState, WritersNeverShareATemporaryFile)
{
    TempDir dir;
    std::filesystem::path target = dir.path() / "sub" / "state.json";
    // Many writers of one file at once: each rename carries one whole text.
    std::vector<std::thread> writers;
    std::string a(200000, 'a'), b(200000, 'b');
    for (int i = 0; i < 8; ++i)
        writers.emplace_back([&, i] {
            for (int k = 0; k < 20; ++k)
                EXPECT_TRUE(write_atomic(target, i % 2 ? a : b));
        });
    for (auto& t : writers)
        t.join();
    std::string text = testing::read_text(target);
    EXPECT_TRUE(text == a || text == b);
    std::size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(target.parent_path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
    EXPECT_EQ(list_path(dir.path(), SourceId("a/b.c")), dir.path() / "a_b_c.txt");
}

TEST(ListScan, FormatsAndCounts)
{
    EXPECT_FALSE(detect_format("", false));
    EXPECT_TRUE(detect_format("anything", true));
    std::string hosts;
    for (int i = 0; i < 25; ++i)
        hosts += "0.0.0.0 h" + std::to_string(i) + ".example\n";
    EXPECT_TRUE(detect_format(hosts + "||ad.example^\n", false));
    std::string nineteen;
    for (int i = 0; i < 19; ++i)
        nineteen += "127.0.0.1 h" + std::to_string(i) + ".example\n";
    EXPECT_FALSE(detect_format(nineteen + "example.com##.ad\n", false));
    EXPECT_TRUE(detect_format(nineteen + "##.ad\n", false)) << "a line beginning with # is a comment";

    struct Case {
        const char* text;
        bool hosts;
        RuleCounts counts;
    } cases[] = {
        { "0.0.0.0 a.example b.example\n0.0.0.0 c.example\n::1 d.example # note\nsingle.example\n# c\n", true, { 3, 0, 0 } },
        { "! c\n[Adblock Plus 2.0]\n##.ad\n# skipped\n#\nexample.com##+js(x)\n", false, { 0, 2, 1 } },
        { "||a.example^$~redirect=noop.js\n||b.example^$domain=c.example\n", false, { 2, 0, 1 } },
        { "||a.example^$removeparam=x,script\n/ads$$script\n", false, { 2, 0, 2 } },
    };
    for (const Case& c : cases) {
        auto r = scan_list(c.text, c.hosts);
        ASSERT_TRUE(r) << c.text;
        EXPECT_EQ(*r, c.counts) << c.text;
    }
    EXPECT_EQ(scan_list("", false).error(), "the list has no rules");
    EXPECT_EQ(scan_list("! only\n[Adblock Plus]\n", false).error(), "the list has no rules");
    EXPECT_EQ(scan_list("\xEF\xBB\xBF\n\n<!DOCTYPE html><html>", false).error(),
              "the response is an HTML page, not a filter list");
    EXPECT_TRUE(scan_list("||a.example^\n<html>\n", false));
}

TEST(ListScan, TitleAndExpires)
{
    EXPECT_EQ(list_title("[Adblock]\n!   Title:   My List  \n"), "My List");
    EXPECT_EQ(list_title("! Title:\n! Title: Second\n"), "Second");
    EXPECT_EQ(list_title("||rule^\n! Title: After a rule\n"), "After a rule");
    std::string late;
    for (int i = 0; i < 40; ++i)
        late += "! line\n";
    EXPECT_EQ(list_title(late + "! Title: late\n"), std::nullopt);
    EXPECT_EQ(list_title("! Title: " + std::string(100, 'x'))->size(), 80u);
    EXPECT_EQ(list_title("! title: lower"), std::nullopt);

    using S = std::chrono::seconds;
    EXPECT_EQ(parse_expires("! Expires: 4 days (update frequency)\n"), S(4 * 86400));
    EXPECT_EQ(parse_expires("[x]\n\n! EXPIRES: 12 hours\n"), S(12 * 3600));
    EXPECT_EQ(parse_expires("! Expires: 1\n"), S(86400));
    EXPECT_EQ(parse_expires("! Expires: +2 d\n"), S(2 * 86400));
    EXPECT_EQ(parse_expires("! Expires: 5d\n"), std::nullopt);
    EXPECT_EQ(parse_expires("! Expires: 30 minutes\n"), std::nullopt);
    EXPECT_EQ(parse_expires("||rule^\n! Expires: 2 days\n"), std::nullopt);
    EXPECT_EQ(parse_expires("! Expires: 99999999999999999999 days\n"), std::nullopt);
    // Durations past the signed range are still durations: unsigned 64-bit
    // seconds hold them, and only a product past 2^64 - 1 gives none.
    using U = ExpiresSeconds;
    EXPECT_EQ(parse_expires("! Expires: 2562047788015216 hours\n"), U(9223372036854777600ull));
    EXPECT_EQ(parse_expires("! Expires: 213503982334601 days\n"), U(18446744073709526400ull));
    EXPECT_EQ(parse_expires("! Expires: 5124095576030432 hours\n"), std::nullopt);
    EXPECT_EQ(parse_expires("! Expires: 18446744073709551615 hours\n"), std::nullopt);
    EXPECT_EQ(refresh_interval(parse_expires("! Expires: 2562047788015216 hours\n")), S(1209600)) << "clamped to 14 days, not the default";

    EXPECT_EQ(refresh_interval(std::nullopt), S(86400));
    EXPECT_EQ(refresh_interval(U(0)), S(3600));
    EXPECT_EQ(refresh_interval(U(30 * 86400)), S(1209600));
}

TEST(ListScan, RetryJitterAndSuccess)
{
    using S = std::chrono::seconds;
    EXPECT_EQ(retry_delay(0), S(900));
    EXPECT_EQ(retry_delay(1), S(900));
    EXPECT_EQ(retry_delay(3), S(3600));
    EXPECT_EQ(retry_delay(6), S(28800));
    EXPECT_EQ(retry_delay(7), S(43200));
    EXPECT_EQ(retry_delay(40), S(43200));

    SourceId id("easylist");
    for (std::uint64_t now = 1000; now < 1100; ++now) {
        EXPECT_EQ(jitter(id, now, 9), 0u);
        EXPECT_LE(jitter(id, now, 86400), 8640u);
    }
    EXPECT_EQ(jitter(id, 5, 86400), jitter(id, 5, 86400));

    ListState s;
    s.failures = 3;
    succeed(s, id, 1000, S(3600), UpdateOutcome::updated());
    EXPECT_EQ(s.failures, 0u);
    EXPECT_EQ(s.fetched_at, 1000u);
    EXPECT_EQ(s.next_fetch, 1000 + 3600 + jitter(id, 1000, 3600));
    fail(s, id, 2000, "boom");
    EXPECT_EQ(s.failures, 1u);
    EXPECT_EQ(s.fetched_at, 1000u);
    EXPECT_EQ(s.next_fetch, 2000 + 900 + jitter(id, 2000, 900));
    EXPECT_EQ(s.last_result, UpdateOutcome::failed("boom"));
    s.failures = UINT32_MAX;
    fail(s, id, 2000, "again");
    EXPECT_EQ(s.failures, UINT32_MAX);
}

} // namespace
} // namespace velto_adblock

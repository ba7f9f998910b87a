// The shared URL conformance files, case by case. Each test prints its
// file's pass count; a failure names the case.

#include "json_data.hpp"

#include <zub_url/form.hpp>
#include <zub_url/idna.hpp>
#include <zub_url/text_encoding.hpp>
#include <zub_url/url.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>

namespace {

using nlohmann::json;
using zub_url::Url;

std::string describe_case(const json& entry)
{
    std::string text = "input " + json(entry.value("input", json())).dump();
    if (entry.contains("base"))
        text += " base " + entry["base"].dump();
    return text;
}

// Each component the URL API shows, by its name in the data.
const std::map<std::string, std::function<std::string(const Url&)>>& getters()
{
    static const std::map<std::string, std::function<std::string(const Url&)>> table = {
        {"href", [](const Url& u) { return std::string(u.href()); }},
        {"protocol", [](const Url& u) { return std::string(u.protocol()); }},
        {"username", [](const Url& u) { return std::string(u.username()); }},
        {"password", [](const Url& u) { return std::string(u.password()); }},
        {"host", [](const Url& u) { return std::string(u.host()); }},
        {"hostname", [](const Url& u) { return std::string(u.hostname()); }},
        {"port", [](const Url& u) { return std::string(u.port()); }},
        {"pathname", [](const Url& u) { return std::string(u.pathname()); }},
        {"search", [](const Url& u) { return std::string(u.search()); }},
        {"hash", [](const Url& u) { return std::string(u.hash()); }},
        {"origin", [](const Url& u) { return u.origin(); }},
        {"searchParams",
         [](const Url& u) {
             return zub_url::serialize_form(zub_url::parse_form(u.query().value_or(std::string_view {})));
         }},
    };
    return table;
}

// Checks every expected component of `url`; true when all match.
bool components_match(const Url& url, const json& expected, const std::string& where)
{
    bool ok = true;
    for (const auto& [name, get] : getters()) {
        if (!expected.contains(name))
            continue;
        std::string got = get(url);
        std::string want = expected[name].get<std::string>();
        EXPECT_EQ(got, want) << where << ": " << name;
        ok = ok && got == want;
    }
    return ok;
}

struct Tally {
    std::size_t passed = 0;
    std::size_t total = 0;
    void count(bool ok)
    {
        ++total;
        passed += ok;
    }
};

// Loads one conformance file (skipping the test when it is absent), lets
// `walk` check its cases and prints the file's pass count.
template <class Walk>
void run_file(const std::string& file, Walk walk)
{
    auto data = zub_url::testing::load_json("wpt-url/" + file);
    if (!data)
        GTEST_SKIP() << file << " absent";
    Tally tally;
    walk(*data, tally);
    std::cout << file << ": " << tally.passed << "/" << tally.total << " passed\n";
}

// The same for a file that is a list of case objects among comment strings.
template <class Check>
void run_cases(const std::string& file, Check check)
{
    run_file(file, [&](const json& data, Tally& tally) {
        for (const auto& entry : data)
            if (entry.is_object())
                check(entry, tally);
    });
}

void run_parser_file(const char* file)
{
    run_cases(file, [](const json& entry, Tally& tally) {
        const std::string where = describe_case(entry);
        const std::string input = entry["input"].get<std::string>();
        std::optional<Url> base;
        if (entry.contains("base") && entry["base"].is_string()) {
            auto parsed_base = Url::parse(entry["base"].get<std::string>());
            ASSERT_TRUE(parsed_base) << where << ": base fails to parse";
            base = std::move(parsed_base).value();
        }
        const Url* base_ptr = base ? &*base : nullptr;
        auto result = Url::parse(input, base_ptr);
        EXPECT_EQ(Url::can_parse(input, base_ptr), result.is_ok()) << where;
        if (entry.value("failure", false)) {
            bool ok = result.is_error();
            EXPECT_TRUE(ok) << where << ": parsed as " << (ok ? "" : std::string(result->href()));
            tally.count(ok);
            return;
        }
        if (!result) {
            ADD_FAILURE() << where << ": failed with " << zub_url::describe(result.error());
            tally.count(false);
            return;
        }
        bool ok = components_match(*result, entry, where);
        // Parsing the serialisation again gives the same serialisation.
        auto again = Url::parse(result->href());
        bool stable = again && again->href() == result->href();
        EXPECT_TRUE(stable) << where << ": reparse of " << result->href();
        tally.count(ok && stable);
    });
}

TEST(UrlConformance, UrlTestData) { run_parser_file("urltestdata.json"); }
TEST(UrlConformance, UrlTestDataJavascriptOnly) { run_parser_file("urltestdata-javascript-only.json"); }

void apply_setter(Url& url, const std::string& name, const std::string& value)
{
    if (name == "href")
        (void)url.set_href(value);
    else if (name == "protocol")
        url.set_protocol(value);
    else if (name == "username")
        url.set_username(value);
    else if (name == "password")
        url.set_password(value);
    else if (name == "host")
        url.set_host(value);
    else if (name == "hostname")
        url.set_hostname(value);
    else if (name == "port")
        url.set_port(value);
    else if (name == "pathname")
        url.set_pathname(value);
    else if (name == "search")
        url.set_search(value);
    else if (name == "hash")
        url.set_hash(value);
    else
        ADD_FAILURE() << "unknown setter " << name;
}

TEST(UrlConformance, Setters)
{
    run_file("setters_tests.json", [](const json& data, Tally& tally) {
        for (const auto& [setter, cases] : data.items()) {
            if (setter == "comment")
                continue;
            for (const auto& entry : cases) {
                const std::string where = setter + " = " + entry["new_value"].dump() + " on " + entry["href"].dump();
                auto url = Url::parse(entry["href"].get<std::string>());
                ASSERT_TRUE(url) << where;
                apply_setter(*url, setter, entry["new_value"].get<std::string>());
                bool ok = components_match(*url, entry["expected"], where);
                auto again = Url::parse(url->href());
                bool stable = again && again->href() == url->href();
                EXPECT_TRUE(stable) << where << ": reparse of " << url->href();
                tally.count(ok && stable);
            }
        }
    });
}

// Host-ending characters are escaped so that the whole input reaches the host parser.
std::string escape_host_ending(const std::string& input)
{
    std::string out;
    for (char c : input) {
        switch (c) {
        case ':': out += "%3A"; break;
        case '/': out += "%2F"; break;
        case '?': out += "%3F"; break;
        case '#': out += "%23"; break;
        case '\\': out += "%5C"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// Parses "https://<input>/x" and, for toascii.json, also sets the host and
// hostname of "https://x/x"; `output` null means every route fails.
bool check_host(const std::string& input, const json& output, const std::string& where, bool with_setters)
{
    bool ok = true;
    auto url = Url::parse("https://" + input + "/x");
    if (output.is_null()) {
        EXPECT_TRUE(url.is_error()) << where << ": parsed as " << (url ? std::string(url->href()) : "");
        ok = url.is_error();
    } else {
        std::string want = output.get<std::string>();
        if (!url) {
            ADD_FAILURE() << where << ": failed with " << zub_url::describe(url.error());
            return false;
        }
        EXPECT_EQ(url->host(), want) << where;
        EXPECT_EQ(url->hostname(), want) << where;
        EXPECT_EQ(url->pathname(), "/x") << where;
        EXPECT_EQ(url->href(), "https://" + want + "/x") << where;
        ok = url->host() == want && url->hostname() == want && url->pathname() == "/x";
    }
    if (!with_setters)
        return ok;
    for (bool hostname : {false, true}) {
        auto target = Url::parse("https://x/x");
        if (hostname)
            target->set_hostname(input);
        else
            target->set_host(input);
        std::string want = output.is_null() ? "x" : output.get<std::string>();
        EXPECT_EQ(target->host(), want) << where << (hostname ? ": hostname setter" : ": host setter");
        ok = ok && target->host() == want;
    }
    return ok;
}

TEST(UrlConformance, ToAscii)
{
    run_cases("toascii.json", [](const json& entry, Tally& tally) {
        tally.count(check_host(entry["input"].get<std::string>(), entry["output"], describe_case(entry), true));
    });
}

TEST(UrlConformance, IdnaTestV2)
{
    run_cases("IdnaTestV2.json", [](const json& entry, Tally& tally) {
        std::string input = entry["input"].get<std::string>();
        // "https:///x" has the host "x": an empty name cannot reach the host parser this way.
        if (input.empty())
            return;
        tally.count(check_host(escape_host_ending(input), entry["output"], describe_case(entry), false));
    });
}

TEST(UrlConformance, PercentEncoding)
{
    run_cases("percent-encoding.json", [](const json& entry, Tally& tally) {
        const std::string input = entry["input"].get<std::string>();
        const std::string utf8_output = entry["output"]["utf-8"].get<std::string>();
        for (const auto& [label, expected] : entry["output"].items()) {
            const std::string where = describe_case(entry) + " in " + label;
            auto encoding = zub_url::TextEncoding::from_label(label);
            if (!encoding) {
                ADD_FAILURE() << where << ": unknown encoding";
                tally.count(false);
                continue;
            }
            // The query is written in the page's encoding, the fragment always in UTF-8.
            auto url = Url::parse("https://doesnotmatter.invalid/?" + input + "#" + input, nullptr, *encoding);
            if (!url) {
                ADD_FAILURE() << where << ": failed to parse";
                tally.count(false);
                continue;
            }
            EXPECT_EQ(url->search(), "?" + expected.get<std::string>()) << where;
            EXPECT_EQ(url->hash(), "#" + utf8_output) << where;
            tally.count(url->search() == "?" + expected.get<std::string>() && url->hash() == "#" + utf8_output);
        }
    });
}

TEST(UrlConformance, VerifyDnsLength)
{
    run_cases("verifydnslength_tests.json", [](const json& entry, Tally& tally) {
        const std::string where = describe_case(entry);
        // The URL parser itself leaves lengths alone; the strict rules check them.
        auto url = Url::parse(entry["input"].get<std::string>());
        if (!url) {
            ADD_FAILURE() << where << ": failed to parse";
            tally.count(false);
            return;
        }
        bool fails = zub_url::domain_to_ascii(url->hostname(), zub_url::DomainRules::Strict).is_error();
        EXPECT_EQ(fails, entry["failure"].get<bool>()) << where;
        tally.count(fails == entry["failure"].get<bool>());
    });
}

} // namespace

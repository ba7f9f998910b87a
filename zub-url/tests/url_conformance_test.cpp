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

void report(const char* file, std::size_t passed, std::size_t total)
{
    std::cout << file << ": " << passed << "/" << total << " passed\n";
}

void run_parser_file(const char* file)
{
    auto data = zub_url::testing::load_json(std::string("wpt-url/") + file);
    if (!data)
        GTEST_SKIP() << file << " absent";
    std::size_t passed = 0;
    std::size_t total = 0;
    for (const auto& entry : *data) {
        if (!entry.is_object())
            continue;
        ++total;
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
            passed += ok;
            continue;
        }
        if (!result) {
            ADD_FAILURE() << where << ": failed with " << zub_url::describe(result.error());
            continue;
        }
        bool ok = components_match(*result, entry, where);
        // Parsing the serialisation again gives the same serialisation.
        auto again = Url::parse(result->href());
        bool stable = again && again->href() == result->href();
        EXPECT_TRUE(stable) << where << ": reparse of " << result->href();
        passed += ok && stable;
    }
    report(file, passed, total);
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
    auto data = zub_url::testing::load_json("wpt-url/setters_tests.json");
    if (!data)
        GTEST_SKIP() << "setters_tests.json absent";
    std::size_t passed = 0;
    std::size_t total = 0;
    for (const auto& [setter, cases] : data->items()) {
        if (setter == "comment")
            continue;
        for (const auto& entry : cases) {
            ++total;
            const std::string where = setter + " = " + entry["new_value"].dump() + " on " + entry["href"].dump();
            auto url = Url::parse(entry["href"].get<std::string>());
            ASSERT_TRUE(url) << where;
            apply_setter(*url, setter, entry["new_value"].get<std::string>());
            bool ok = components_match(*url, entry["expected"], where);
            auto again = Url::parse(url->href());
            bool stable = again && again->href() == url->href();
            EXPECT_TRUE(stable) << where << ": reparse of " << url->href();
            passed += ok && stable;
        }
    }
    report("setters_tests.json", passed, total);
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
    auto data = zub_url::testing::load_json("wpt-url/toascii.json");
    if (!data)
        GTEST_SKIP() << "toascii.json absent";
    std::size_t passed = 0;
    std::size_t total = 0;
    for (const auto& entry : *data) {
        if (!entry.is_object())
            continue;
        ++total;
        passed += check_host(entry["input"].get<std::string>(), entry["output"], describe_case(entry), true);
    }
    report("toascii.json", passed, total);
}

TEST(UrlConformance, IdnaTestV2)
{
    auto data = zub_url::testing::load_json("wpt-url/IdnaTestV2.json");
    if (!data)
        GTEST_SKIP() << "IdnaTestV2.json absent";
    std::size_t passed = 0;
    std::size_t total = 0;
    for (const auto& entry : *data) {
        if (!entry.is_object())
            continue;
        std::string input = entry["input"].get<std::string>();
        // "https:///x" has the host "x": an empty name cannot reach the host parser this way.
        if (input.empty())
            continue;
        ++total;
        passed += check_host(escape_host_ending(input), entry["output"], describe_case(entry), false);
    }
    report("IdnaTestV2.json", passed, total);
}

TEST(UrlConformance, PercentEncoding)
{
    auto data = zub_url::testing::load_json("wpt-url/percent-encoding.json");
    if (!data)
        GTEST_SKIP() << "percent-encoding.json absent";
    std::size_t passed = 0;
    std::size_t total = 0;
    for (const auto& entry : *data) {
        if (!entry.is_object())
            continue;
        const std::string input = entry["input"].get<std::string>();
        const std::string utf8_output = entry["output"]["utf-8"].get<std::string>();
        for (const auto& [label, expected] : entry["output"].items()) {
            ++total;
            const std::string where = describe_case(entry) + " in " + label;
            auto encoding = zub_url::TextEncoding::from_label(label);
            if (!encoding) {
                ADD_FAILURE() << where << ": unknown encoding";
                continue;
            }
            // The query is written in the page's encoding, the fragment always in UTF-8.
            auto url = Url::parse("https://doesnotmatter.invalid/?" + input + "#" + input, nullptr, *encoding);
            if (!url) {
                ADD_FAILURE() << where << ": failed to parse";
                continue;
            }
            EXPECT_EQ(url->search(), "?" + expected.get<std::string>()) << where;
            EXPECT_EQ(url->hash(), "#" + utf8_output) << where;
            passed += url->search() == "?" + expected.get<std::string>() && url->hash() == "#" + utf8_output;
        }
    }
    report("percent-encoding.json", passed, total);
}

TEST(UrlConformance, VerifyDnsLength)
{
    auto data = zub_url::testing::load_json("wpt-url/verifydnslength_tests.json");
    if (!data)
        GTEST_SKIP() << "verifydnslength_tests.json absent";
    std::size_t passed = 0;
    std::size_t total = 0;
    for (const auto& entry : *data) {
        if (!entry.is_object())
            continue;
        ++total;
        const std::string where = describe_case(entry);
        // The URL parser itself leaves lengths alone; the strict rules check them.
        auto url = Url::parse(entry["input"].get<std::string>());
        if (!url) {
            ADD_FAILURE() << where << ": failed to parse";
            continue;
        }
        bool fails = zub_url::domain_to_ascii(url->hostname(), zub_url::DomainRules::Strict).is_error();
        EXPECT_EQ(fails, entry["failure"].get<bool>()) << where;
        passed += fails == entry["failure"].get<bool>();
    }
    report("verifydnslength_tests.json", passed, total);
}

} // namespace

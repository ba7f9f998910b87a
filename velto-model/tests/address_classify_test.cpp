#include <gtest/gtest.h>

#include <velto_model/address.hpp>

using namespace velto_model::address;

namespace {
Classified url(const char* address) { return Classified::url(address); }
Classified search(const char* terms) { return Classified::search(terms); }
} // namespace

TEST(Classify, AddressesSearchesAndNothing)
{
    struct Case {
        const char* text;
        Classified expected;
        const char* why;
    };
    const Case cases[] = {
        { "", Classified::nothing(), "blank" },
        { " \t\xE3\x80\x80 ", Classified::nothing(), "white space only" },
        { "?", Classified::nothing(), "lone question mark" },
        { " ?  \t", Classified::nothing(), "question mark and white space" },
        { "? cheap  flights ", search("cheap  flights"), "forced search keeps inner white space" },
        { "?wiki.test", search("wiki.test"), "forced search of an address" },
        { "localhost", url("http://localhost/"), "localhost" },
        { "localhost:3000/app", url("http://localhost:3000/app"), "localhost with port and path" },
        { "api.localhost", url("http://api.localhost/"), "a .localhost name" },
        { "10.0.0.1", url("http://10.0.0.1/"), "IPv4" },
        { "10.0.0.1:8080", url("http://10.0.0.1:8080/"), "IPv4 with port" },
        { "10.0.0.256", search("10.0.0.256"), "no IPv4 and a numeric last label" },
        { "[::1]", url("http://[::1]/"), "IPv6" },
        { "[::1]:8080", url("http://[::1]:8080/"), "IPv6 with port" },
        { "[::1", search("[::1"), "unclosed bracket" },
        { "[::1]x", search("[::1]x"), "junk after the bracket" },
        { "[::1]:", search("[::1]:"), "empty port after the bracket" },
        { "intranet", search("intranet"), "a single label" },
        { "intranet/", url("http://intranet/"), "a single label and a path" },
        { "intranet:8080", url("http://intranet:8080/"), "a single label and a port" },
        { "intranet?x", search("intranet?x"), "the authority must be followed by /" },
        { "intranet:", search("intranet:"), "empty port" },
        { "wiki.test", url("https://wiki.test/"), "reserved test name" },
        { "shop.xn--p1ai", url("https://shop.xn--p1ai/"), "punycode top-level domain" },
        { "printer.local", search("printer.local"), "local is no top-level domain" },
        { "readme.md", url("https://readme.md/"), "a country code" },
        { "notes.txt", search("notes.txt"), "no known top-level domain" },
        { "wiki.test:8443", url("https://wiki.test:8443/"), "a dotted name with a port stays https" },
        { "wiki.test:70000", search("wiki.test:70000"), "port out of range" },
        { "wiki.test:+80", search("wiki.test:+80"), "a + port does not parse" },
        { "wiki.test:0080/x", url("https://wiki.test:80/x"), "leading zeros" },
        { "mailto:someone", url("mailto:someone"), "mailto" },
        { "mailto:some one", search("mailto:some one"), "mailto with white space" },
        { "data:text/plain,a b", url("data:text/plain,a b"), "data keeps white space" },
        { "http://wiki.test/a b", url("http://wiki.test/a%20b"), "space in the path" },
        { "https:// wiki.test", search("https:// wiki.test"), "white space in the authority" },
        { "https://wiki .test/", search("https://wiki .test/"), "white space inside the authority" },
        { "http: //wiki.test/", search("http: //wiki.test/"), "no slash after the colon" },
        { "javascript:void(0)", search("javascript:void(0)"), "scheme outside the twelve" },
        { "ftp://files.test/", search("ftp://files.test/"), "ftp is not accepted" },
        { "tel:911", url("http://tel:911/"), "scheme and digit read as host and port" },
        { "tel:5551234", search("tel:5551234"), "port above 65535" },
        { "tel://911", url("tel://911"), "with :// the scheme stands" },
        { "name@wiki.test", search("name@wiki.test"), "an e-mail address" },
        { ":pw@wiki.test", search(":pw@wiki.test"), "user information beginning with :" },
        { "user:pw@wiki.test", url("https://user:pw@wiki.test/"), "user information kept" },
        { "a@b:pw@wiki.test/x", url("https://a%40b:pw@wiki.test/x"), "the last at sign splits" },
        { "user:pw@", search("user:pw@"), "empty host after user information" },
        { "WIKI.TEST", url("https://wiki.test/"), "upper-case host" },
        { "HTTPS://WIKI.TEST/A", url("https://wiki.test/A"), "upper-case scheme" },
        { "http://", search("http://"), "no host" },
        { "https:///", search("https:///"), "empty host" },
        { "about:blank", url("about:blank"), "about" },
        { "view-source:https://wiki.test/", url("view-source:https://wiki.test/"), "view-source" },
        { "file:///tmp/a", url("file:///tmp/a"), "file" },
        { "  wiki.test/path?q#f  ", url("https://wiki.test/path?q#f"), "trimmed, path, query and fragment" },
        { "wiki..test", search("wiki..test"), "empty label" },
        { "-wiki.test", search("-wiki.test"), "label beginning with -" },
        { "b\xC3\xBC" "cher.test", url("https://xn--bcher-kva.test/"), "internationalised name" },
        { "how to cook", search("how to cook"), "plain words" },
        { ":8080", search(":8080"), "empty host before a port" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(classify(c.text), c.expected) << c.why << ": \"" << c.text << "\"";
}

TEST(Classify, HomePage)
{
    EXPECT_EQ(home_page("wiki.test"), "https://wiki.test/");
    EXPECT_EQ(home_page("how to cook"), std::nullopt);
    EXPECT_EQ(home_page(" "), std::nullopt);
}

TEST(HostPredicates, LabelsAndHostnames)
{
    const std::string long_label(64, 'a');
    struct Case {
        std::string label;
        bool valid;
    };
    const Case labels[] = {
        { "a", true },        { "a_b", true },           { "a-b", true },
        { "caf\xC3\xA9", true }, { "\xE6\x97\xA5\xE6\x9C\xAC", true }, { "\xD9\xA3", true },
        { std::string(63, 'a'), true }, { long_label, false }, { "-a", false },
        { "a-", false },      { "a b", false },          { "", false },
        { "a.b", false },     { "a\xFF", false },        { "\xE2\x80\x94", false },
    };
    for (const Case& c : labels)
        EXPECT_EQ(valid_label(c.label), c.valid) << c.label;

    EXPECT_TRUE(valid_hostname("wiki.test"));
    EXPECT_TRUE(valid_hostname("wiki.test."));
    EXPECT_FALSE(valid_hostname("wiki..test"));
    EXPECT_FALSE(valid_hostname("wiki.test.."));
    EXPECT_FALSE(valid_hostname(""));
    EXPECT_FALSE(valid_hostname("."));
    EXPECT_FALSE(valid_hostname(".wiki"));
}

TEST(HostPredicates, KnownTopLevelDomains)
{
    struct Case {
        const char* host;
        bool known;
    };
    const Case cases[] = {
        { "wiki.test", true },     { "wiki.test.", true },   { "a.com", true },       { "a.uk", true },
        { "a.tv", true },          { "a.zone", true },       { "a.aero", true },      { "a.zw", true },
        { "a.example", true },     { "a.invalid", true },    { "test", true },        { "a.xn--p1ai", true },
        { "a.xn--", true },        { "a.xn-", false },       { "a.\xD1\x80\xD1\x84", true }, { "a.COM", false },
        { "a.local", false },      { "a.localhost", false }, { "a.c0m", false },      { "a.co-m", false },
        { "a.", false },           { "", false },            { "a.zz", false },       { "a.museum", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(known_tld(c.host), c.known) << c.host;
}

TEST(HostPredicates, IpLiteralsAndLocalHosts)
{
    struct Case {
        const char* host;
        bool ip;
        bool local;
    };
    const Case cases[] = {
        { "10.0.0.1", true, true },       { "255.255.255.255", true, true }, { "010.000.0.1", true, true },
        { "+1.2.3.4", true, true },       { "10.0.0.256", false, false },    { "1.2.3", false, false },
        { "1.2.3.4.5", false, false },    { "1..3.4", false, false },        { "1.2.3.-4", false, false },
        { "1.2.3.+", false, false },      { "[::1]", true, true },           { "[fe80::1]", true, true },
        { "[::1", false, true },          { "[xyz]", false, true },          { "[::1]@evil.test", false, true },
        { "[1.2.3.4]", false, true },     { "", false, true },               { "localhost", false, true },
        { "LOCALHOST", false, true },     { "api.localhost", false, true },  { "printer.local", false, true },
        { "PRINTER.LOCAL", false, true }, { "intranet", false, true },       { "wiki.test", false, false },
        { "example.com", false, false },  { "local.example", false, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_ip_literal(c.host), c.ip) << c.host;
        EXPECT_EQ(is_local_host(c.host), c.local) << c.host;
    }
}

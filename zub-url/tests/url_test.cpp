// The parser's own behaviour beyond the shared conformance files: error
// values, byte-level input handling, accessors, form and legacy encodings.

#include <zub_url/form.hpp>
#include <zub_url/idna.hpp>
#include <zub_url/percent_encoding.hpp>
#include <zub_url/text_encoding.hpp>
#include <zub_url/url.hpp>

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

using zub_url::HostType;
using zub_url::ParseError;
using zub_url::Url;

TEST(UrlErrors, EachFailureNamesItsReason)
{
    struct Case {
        std::string_view input;
        ParseError error;
    };
    const Case cases[] = {
        {"no-scheme", ParseError::MissingSchemeNonRelativeUrl},
        {"http://", ParseError::HostMissing},
        {"http://user@/", ParseError::HostMissing},
        {"http://a:65536/", ParseError::PortOutOfRange},
        {"http://a:99999999999999999999/", ParseError::PortOutOfRange},
        {"http://a:12ab/", ParseError::PortInvalid},
        {"http://exa mple.com/", ParseError::DomainInvalidCodePoint},
        {"http://ex%25ample/", ParseError::DomainInvalidCodePoint},
        {"http://\xC2\xAD/", ParseError::DomainToAscii},     // maps to nothing
        {"http://\xFF.com/", ParseError::DomainToAscii},     // not UTF-8: U+FFFD
        {"sc://a b/", ParseError::HostInvalidCodePoint},
        {"http://1.2.3.4.5/", ParseError::Ipv4TooManyParts},
        {"http://1.2.3.09/", ParseError::Ipv4NonNumericPart},
        {"http://256.1.1.1/", ParseError::Ipv4OutOfRangePart},
        {"http://1.2.3.256/", ParseError::Ipv4OutOfRangePart},
        {"http://4294967296/", ParseError::Ipv4OutOfRangePart},
        {"http://[::1/", ParseError::Ipv6Unclosed},
        {"http://[:1]/", ParseError::Ipv6InvalidCompression},
        {"http://[1:2:3:4:5:6:7:8:9]/", ParseError::Ipv6TooManyPieces},
        {"http://[1::2::3]/", ParseError::Ipv6MultipleCompression},
        {"http://[1:x::]/", ParseError::Ipv6InvalidCodePoint},
        {"http://[1:2]/", ParseError::Ipv6TooFewPieces},
        {"http://[1:2:3:4:5:6:7:1.2.3.4]/", ParseError::Ipv4InIpv6TooManyPieces},
        {"http://[::1.2.3.]/", ParseError::Ipv4InIpv6InvalidCodePoint},
        {"http://[::1.2.3.256]/", ParseError::Ipv4InIpv6OutOfRangePart},
        {"http://[::1.2.3]/", ParseError::Ipv4InIpv6TooFewParts},
    };
    for (const auto& c : cases) {
        auto result = Url::parse(c.input);
        ASSERT_TRUE(result.is_error()) << c.input << " parsed as " << result->href();
        EXPECT_EQ(result.error(), c.error) << c.input << ": " << zub_url::describe(result.error());
        EXPECT_FALSE(Url::can_parse(c.input)) << c.input;
    }
}

TEST(UrlErrors, SentencesAreDistinct)
{
    std::set<std::string_view> sentences;
    for (int e = 0; e <= static_cast<int>(ParseError::InputTooLong); ++e) {
        auto sentence = zub_url::describe(static_cast<ParseError>(e));
        EXPECT_FALSE(sentence.empty());
        EXPECT_TRUE(sentences.insert(sentence).second) << sentence;
    }
}

// Tabs and newlines anywhere vanish: the same table row checked with one
// inserted at every position.
TEST(UrlInput, TabsAndNewlinesAnywhereAreIgnored)
{
    const std::string_view inputs[] = {
        "https://user:pass@www.example.com:8080/a/b/../c?q=1&r=2#frag",
        "file:///C:/dir/file.txt",
        "sc://opaque.host/p?q#f",
        "mailto:someone@example.org?subject=hi",
        "http://[2001:db8::1]/",
        "http://0x7f.0.0.1/",
    };
    for (auto input : inputs) {
        auto expected = Url::parse(input);
        ASSERT_TRUE(expected) << input;
        for (std::size_t at = 0; at <= input.size(); ++at) {
            for (char inserted : {'\t', '\n', '\r'}) {
                std::string changed(input);
                changed.insert(at, 1, inserted);
                auto parsed = Url::parse(changed);
                ASSERT_TRUE(parsed) << input << " with a control at " << at;
                EXPECT_EQ(parsed->href(), expected->href()) << input << " with a control at " << at;
            }
        }
    }
}

// Addresses already in their serialised form are read without the state
// machine; a tab after the scheme, which the parser drops, sends the same
// address through it. Both readings must agree in every part, for
// addresses on both sides of what the direct reading accepts.
TEST(UrlInput, SerialisedAddressesReadAsTheParserReadsThem)
{
    const char* const hosts[] = { "example.com", "www.example.co.uk", "a-b.example", "x.y", "example.com.",
                                  "a..b", ".example", "xn--bcher-kva.example", "1.2.3.4", "example.0x1",
                                  "example.123", "EXAMPLE.com", "exa_mple.com", "example.com:8080", "example.com:80",
                                  "example.com:443", "example.com:08080", "example.com:65535", "example.com:65536",
                                  "example.com:", "example.com:123456", "user@example.com", "example.com\\x" };
    const char* const paths[] = { "", "/", "/a/b", "/a//b/", "/a/./b", "/a/../b", "/%2e/b", "/a/%2E%2e", "/.hidden",
                                  "/..a", "/a b", "/a\"b", "/a^b", "/a{b}", "/a|b", "/%41%zz", "/\xC3\xA9", "/a\\b",
                                  "/x.", "/a/.", "/a/.." };
    const char* const queries[] = { "", "?", "?q=1&r=2", "?a'b", "?a b", "?a\"b", "?%zz", "?a`b", "?a|b{}" };
    const char* const fragments[] = { "", "#", "#top", "#a b", "#a`b", "#a#b", "#a'b\"c", "#\x7F" };
    std::size_t direct = 0;
    for (const char* scheme : { "http://", "https://", "HTTP://", "ws://" }) {
        for (const char* host : hosts) {
            for (const char* path : paths) {
                for (const char* query : queries) {
                    for (const char* fragment : fragments) {
                        std::string input = std::string(scheme) + host + path + query + fragment;
                        std::string through_parser = input;
                        through_parser.insert(std::string(scheme).size() - 3, 1, '\t');
                        auto a = Url::parse(input);
                        auto b = Url::parse(through_parser);
                        ASSERT_EQ(bool(a), bool(b)) << input;
                        if (!a)
                            continue;
                        direct += a->href() == input;
                        EXPECT_EQ(a->href(), b->href()) << input;
                        EXPECT_EQ(a->protocol(), b->protocol()) << input;
                        EXPECT_EQ(a->username(), b->username()) << input;
                        EXPECT_EQ(a->password(), b->password()) << input;
                        EXPECT_EQ(a->host(), b->host()) << input;
                        EXPECT_EQ(a->hostname(), b->hostname()) << input;
                        EXPECT_EQ(a->port(), b->port()) << input;
                        EXPECT_EQ(a->port_number(), b->port_number()) << input;
                        EXPECT_EQ(a->pathname(), b->pathname()) << input;
                        EXPECT_EQ(a->search(), b->search()) << input;
                        EXPECT_EQ(a->query(), b->query()) << input;
                        EXPECT_EQ(a->hash(), b->hash()) << input;
                        EXPECT_EQ(a->fragment(), b->fragment()) << input;
                        EXPECT_EQ(a->host_type(), b->host_type()) << input;
                        EXPECT_EQ(a->has_opaque_path(), b->has_opaque_path()) << input;
                        EXPECT_EQ(a->origin(), b->origin()) << input;
                    }
                }
            }
        }
    }
    // The set holds many addresses that are their own serialisation.
    EXPECT_GT(direct, 1000u);
}

TEST(UrlInput, BytesThatAreNotUtf8ReadAsReplacementCharacters)
{
    auto url = Url::parse("http://example.com/a\xFF" "b?\xC3#\xE2\x82");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->pathname(), "/a%EF%BF%BDb");
    EXPECT_EQ(url->search(), "?%EF%BF%BD");
    EXPECT_EQ(url->hash(), "#%EF%BF%BD");
}

TEST(UrlInput, NulBytesAreEncodedNotCut)
{
    std::string input("http://example.com/a\0b?c\0d", 26);
    auto url = Url::parse(input);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), "http://example.com/a%00b?c%00d");
}

TEST(UrlAccessors, ComponentsOfAFullAddress)
{
    auto url = Url::parse("HTTPS://us%65r:pa ss@Example.COM:8443/a/%7e/b?x=1 2#frag ment");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), "https://us%65r:pa%20ss@example.com:8443/a/%7e/b?x=1%202#frag%20ment");
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->protocol(), "https:");
    EXPECT_EQ(url->username(), "us%65r");
    EXPECT_EQ(url->password(), "pa%20ss");
    EXPECT_EQ(url->host(), "example.com:8443");
    EXPECT_EQ(url->hostname(), "example.com");
    EXPECT_EQ(url->port(), "8443");
    EXPECT_EQ(url->port_number(), 8443);
    EXPECT_EQ(url->pathname(), "/a/%7e/b");
    EXPECT_EQ(url->query(), "x=1%202");
    EXPECT_EQ(url->fragment(), "frag%20ment");
    EXPECT_EQ(url->origin(), "https://example.com:8443");
    EXPECT_TRUE(url->has_credentials());
    EXPECT_TRUE(url->is_special());
    EXPECT_FALSE(url->has_opaque_path());
}

TEST(UrlAccessors, EmptyQueryAndFragmentDifferFromAbsentOnes)
{
    auto empty = Url::parse("https://a/?#");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->search(), "");
    EXPECT_EQ(empty->hash(), "");
    EXPECT_EQ(empty->query(), std::optional<std::string_view>(""));
    EXPECT_EQ(empty->fragment(), std::optional<std::string_view>(""));
    auto absent = Url::parse("https://a/");
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->query(), std::nullopt);
    EXPECT_EQ(absent->fragment(), std::nullopt);
    EXPECT_NE(*empty, *absent);
}

TEST(UrlAccessors, HostTypes)
{
    struct Case {
        std::string_view input;
        HostType type;
        std::string_view hostname;
    };
    const Case cases[] = {
        {"https://Example.com/", HostType::Domain, "example.com"},
        {"https://0300.0250.0.1/", HostType::Ipv4, "192.168.0.1"},
        {"https://[0:0::1]/", HostType::Ipv6, "[::1]"},
        {"sc://Host/", HostType::Opaque, "Host"},
        {"file:///etc/hosts", HostType::Empty, ""},
        {"file://localhost/etc/hosts", HostType::Empty, ""},
        {"mailto:x@example.com", HostType::None, ""},
        {"sc:/path", HostType::None, ""},
    };
    for (const auto& c : cases) {
        auto url = Url::parse(c.input);
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->host_type(), c.type) << c.input;
        EXPECT_EQ(url->hostname(), c.hostname) << c.input;
    }
}

TEST(UrlAccessors, DefaultPortIsDropped)
{
    auto url = Url::parse("https://example.com:443/");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->port(), "");
    EXPECT_EQ(url->port_number(), std::nullopt);
    EXPECT_EQ(url->href(), "https://example.com/");
}

TEST(UrlSetters, FailedHrefKeepsTheUrl)
{
    auto url = Url::parse("https://example.com/keep");
    ASSERT_TRUE(url);
    auto result = url->set_href("http://[::1");
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error(), ParseError::Ipv6Unclosed);
    EXPECT_EQ(url->href(), "https://example.com/keep");
    ASSERT_TRUE(url->set_href("http://other.example/x").is_ok());
    EXPECT_EQ(url->href(), "http://other.example/x");
}

TEST(UrlSetters, ComponentsChangeTogether)
{
    auto url = Url::parse("http://example.com/a?b#c");
    ASSERT_TRUE(url);
    url->set_protocol("https");
    url->set_username("me");
    url->set_password("p@ss");
    url->set_host("Example.ORG:8080");
    url->set_pathname("/x y/../z");
    url->set_search("q=1");
    url->set_hash("top");
    EXPECT_EQ(url->href(), "https://me:p%40ss@example.org:8080/z?q=1#top");
    url->set_port("");
    url->set_search("");
    url->set_hash("");
    EXPECT_EQ(url->href(), "https://me:p%40ss@example.org/z");
    // A special scheme cannot become a non-special one.
    url->set_protocol("sc");
    EXPECT_EQ(url->scheme(), "https");
}

TEST(UrlThreads, ParsersOnSeveralThreadsDoNotShareState)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://A.example/x/../y?q", "https://a.example/y?q"},
        {"file:///C|/dir/./f", "file:///C:/dir/f"},
        {"sc://h/p#f", "sc://h/p#f"},
        {"http://[::ffff:1.2.3.4]/", "http://[::ffff:102:304]/"},
    };
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2000; ++round) {
                const auto& [input, href] = cases[static_cast<std::size_t>((t + round) % 4)];
                auto url = Url::parse(input);
                if (!url || url->href() != href)
                    ++mismatches[static_cast<std::size_t>(t)];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

TEST(FormEncoding, Parsing)
{
    struct Case {
        std::string_view input;
        zub_url::FormEntries entries;
    };
    const Case cases[] = {
        {"a=b&c=d", {{"a", "b"}, {"c", "d"}}},
        {"a", {{"a", ""}}},
        {"=b", {{"", "b"}}},
        {"&&a=1&&", {{"a", "1"}}},
        {"a=b=c", {{"a", "b=c"}}},
        {"a+b=c%20d+e", {{"a b", "c d e"}}},
        {"%zz=%", {{"%zz", "%"}}},
        {"%41%2b=%2B", {{"A+", "+"}}},
        {"x=%FF", {{"x", "\xEF\xBF\xBD"}}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zub_url::parse_form(c.input), c.entries) << c.input;
}

TEST(FormEncoding, Serialising)
{
    zub_url::FormEntries entries = {{"a b", "c&d=e"}, {"*-._", "~!'()"}, {"é", "✓"}};
    EXPECT_EQ(zub_url::serialize_form(entries), "a+b=c%26d%3De&*-._=%7E%21%27%28%29&%C3%A9=%E2%9C%93");
    auto latin = zub_url::TextEncoding::from_label("latin1");
    ASSERT_TRUE(latin);
    // In windows-1252 "é" is one byte and "✓" is missing, so it becomes a character reference.
    EXPECT_EQ(zub_url::serialize_form({{"é", "✓"}}, *latin), "%E9=%26%2310003%3B");
    // Parsing a serialisation gives the entries back.
    EXPECT_EQ(zub_url::parse_form(zub_url::serialize_form(entries)), entries);
}

TEST(TextEncodings, Labels)
{
    struct Case {
        std::string_view label;
        std::optional<std::string_view> name;
    };
    const Case cases[] = {
        {"UTF8", "utf-8"},
        {" latin1 ", "windows-1252"},
        {"ascii", "windows-1252"},
        {"Shift_JIS", "shift_jis"},
        {"ks_c_5601-1987", "euc-kr"},
        {"utf-16le", "utf-8"},   // written as UTF-8 in addresses
        {"gb2312", "gbk"},
        {"bogus", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto encoding = zub_url::TextEncoding::from_label(c.label);
        if (!c.name) {
            EXPECT_FALSE(encoding) << c.label;
            continue;
        }
        ASSERT_TRUE(encoding) << c.label;
        EXPECT_EQ(encoding->name(), *c.name) << c.label;
    }
}

TEST(TextEncodings, QueryOfNonSpecialUrlStaysUtf8)
{
    auto latin = zub_url::TextEncoding::from_label("windows-1252");
    ASSERT_TRUE(latin);
    auto special = Url::parse("http://h/?é", nullptr, *latin);
    auto other = Url::parse("sc://h/?é", nullptr, *latin);
    auto socket = Url::parse("wss://h/?é", nullptr, *latin);
    ASSERT_TRUE(special && other && socket);
    EXPECT_EQ(special->search(), "?%E9");
    EXPECT_EQ(other->search(), "?%C3%A9");
    EXPECT_EQ(socket->search(), "?%C3%A9");
}

TEST(Idna, ToUnicodeAndStrictRules)
{
    EXPECT_EQ(zub_url::domain_to_unicode("xn--bcher-kva.example"), "bücher.example");
    EXPECT_EQ(zub_url::domain_to_unicode("EXAMPLE.com"), "example.com");
    EXPECT_EQ(zub_url::domain_to_unicode("xn--a.XN--ZCA.example"), "xn--a.ß.example"); // the first does not decode
    auto ascii = zub_url::domain_to_ascii("Bücher.Example");
    ASSERT_TRUE(ascii);
    EXPECT_EQ(*ascii, "xn--bcher-kva.example");
    // Underscores pass the URL rules but not STD3; so do long labels and DNS lengths.
    EXPECT_TRUE(zub_url::domain_to_ascii("a_b.example").is_ok());
    EXPECT_TRUE(zub_url::domain_to_ascii("a_b.example", zub_url::DomainRules::Strict).is_error());
    std::string long_label(64, 'a');
    EXPECT_TRUE(zub_url::domain_to_ascii(long_label + ".example").is_ok());
    EXPECT_TRUE(zub_url::domain_to_ascii(long_label + ".example", zub_url::DomainRules::Strict).is_error());
    EXPECT_TRUE(zub_url::domain_to_ascii(std::string(63, 'a') + ".example", zub_url::DomainRules::Strict).is_ok());
    EXPECT_TRUE(zub_url::domain_to_ascii("xn--a.example", zub_url::DomainRules::Strict).is_error());
    EXPECT_TRUE(zub_url::domain_to_ascii("").is_error());
}

TEST(PercentEncoding, DecodeKeepsMalformedEscapes)
{
    EXPECT_EQ(zub_url::percent_decode("%41%4a%zz%4"), "AJ%zz%4");
    EXPECT_EQ(zub_url::percent_decode("%%41"), "%A");
    EXPECT_EQ(zub_url::percent_encode("a b/c?d", zub_url::EncodeSet::Component), "a%20b%2Fc%3Fd");
    EXPECT_EQ(zub_url::percent_encode("a b/c?d", zub_url::EncodeSet::Path), "a%20b/c%3Fd");
    EXPECT_EQ(zub_url::percent_encode("`'", zub_url::EncodeSet::Fragment), "%60'");
    EXPECT_EQ(zub_url::percent_encode("`'", zub_url::EncodeSet::Query), "`'");
    EXPECT_EQ(zub_url::percent_encode("`'", zub_url::EncodeSet::SpecialQuery), "`%27");
}

} // namespace

// A password never outlives the load it was typed for: what is kept, shown
// or recorded carries the address without it.
TEST(WithoutPassword, TakesOutOnlyThePassword)
{
    struct Case {
        const char* text;
        const char* kept;
        const char* why;
    };
    const Case cases[] = {
        { "https://ada:pw@host.example/p?q#f", "https://ada@host.example/p?q#f", "the user name stays" },
        { "https://:pw@host.example/", "https://@host.example/", "a password alone" },
        { "HTTPS://ada:p%40ss@Host.example:8443", "HTTPS://ada@Host.example:8443", "the rest stays as typed" },
        { "https://ada:a:b@c@host.example/", "https://ada@host.example/", "up to the last @" },
        { "https:ada:pw@host.example/", "https:ada@host.example/", "no slashes" },
        { "ftp://ada:pw@files.example/x", "ftp://ada@files.example/x", "any scheme" },
        { "https://ada@host.example/", "https://ada@host.example/", "no password" },
        { "https://host.example/a:b@c", "https://host.example/a:b@c", "an @ in the path is no user information" },
        { "ada:pw@host.example", "ada:pw@host.example", "typed without a scheme it is not parsed as one" },
        { "https://ada%3Apw%40host.example/", "https://ada%3Apw%40host.example/",
          "an encoded @ ends no user information" },
        { "not an address", "not an address", "no address" },
        { "", "", "empty" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zub_url::without_password(c.text), c.kept) << c.why;
        auto kept = zub_url::Url::parse(zub_url::without_password(c.text));
        if (kept) {
            EXPECT_TRUE(kept->password().empty()) << c.why;
        }
    }
}

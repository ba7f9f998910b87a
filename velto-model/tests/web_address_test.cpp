#include <gtest/gtest.h>

#include "web_address.hpp"

#include <velto_model/complete.hpp>
#include <zub_url/url.hpp>

#include <optional>
#include <string>
#include <vector>

using namespace velto_model;

// The fast reading must agree with the parser wherever it answers, and must
// leave to the parser every address whose serialisation differs from it.
TEST(WebAddress, CanonicalReadingAgreesWithTheParser)
{
    const char* addresses[] = {
        "https://wiki.test/",
        "http://wiki.test/a/b?c=d&e#f",
        "https://wiki.test:8443/x",
        "http://wiki.test:443/",
        "https://wiki.test:443/",
        "http://wiki.test:80/",
        "https://wiki.test:080/",
        "https://wiki.test:0/",
        "https://wiki.test:/",
        "https://wiki.test:99999/",
        "https://wiki.test",
        "https://wiki.test?q",
        "https://wiki.test#f",
        "https://WIKI.test/",
        "https://wiki.test./",
        "https://wiki..test/",
        "https://.wiki.test/",
        "https://xn--bcher-kva.test/",
        "https://xn--zz.test/",
        "https://1.2.3.4/",
        "https://1.2.3.0x4/",
        "https://a.1/",
        "https://a.b1/",
        "https://user@wiki.test/",
        "https://wiki.test/a b",
        "https://wiki.test/a/./b",
        "https://wiki.test/a/../b",
        "https://wiki.test/a/%2e/b",
        "https://wiki.test/a/.b/..c",
        "https://wiki.test/a\\b",
        "https://wiki.test/a\"b",
        "https://wiki.test/a<b",
        "https://wiki.test/a^b",
        "https://wiki.test/a`b",
        "https://wiki.test/a{b}",
        "https://wiki.test/a|b",
        "https://wiki.test/%zz%41",
        "https://wiki.test/?a'b",
        "https://wiki.test/?a`b{}|^",
        "https://wiki.test/#a`b",
        "https://wiki.test/#a#b'",
        "https://wiki.test/caf\xC3\xA9",
        "https://wiki.test/\t",
        "https://wiki.test/ ",
        "HTTPS://wiki.test/",
        "ftp://wiki.test/",
        "https://-a-.test/",
        "https://a--b.test/",
        // Hosts read eight bytes at a time: dots and numbers on either side of a step.
        "https://a.b.1/",
        "https://abcdefg.1/",
        "https://abcdefgh.1/",
        "https://abcdefgh.ab.0x1/",
        "https://abcdefghijklmno.p1/",
        "https://abcdefg.xn--zz/",
        "https://abcdefghijklmnopqrstuvwxyz0123456789-/",
        "https://abcdefghijklmnopq_rstuvwxyz/",
        "https://abcdefghijklmnopqrstuvwxyzA/",
        "https://abcdefghijklmnopqrstuvwxyz:81/",
        "https://abcdefghijklmnopqrstuvwxyz",
    };
    int fast = 0;
    for (const char* address : addresses) {
        auto canonical = web::read_canonical(address);
        auto parsed = zub_url::Url::parse(address);
        if (!canonical)
            continue;
        ++fast;
        ASSERT_TRUE(parsed) << address;
        EXPECT_EQ(parsed->href(), address) << address;
        EXPECT_EQ(canonical->scheme, parsed->scheme()) << address;
        EXPECT_EQ(canonical->host, parsed->hostname()) << address;
        EXPECT_EQ(canonical->port, parsed->port_number()) << address;
        EXPECT_EQ(canonical->root, parsed->pathname() == "/" && !parsed->query()) << address;
    }
    EXPECT_GE(fast, 10) << "the common shapes take the fast path";

    // Reading only the authority takes the fast path for more addresses and
    // must still agree on scheme, host, port and that the address parses.
    int authority_only = 0;
    for (const char* address : addresses) {
        auto canonical = web::read_canonical(address, web::Scope::Authority);
        if (!canonical)
            continue;
        ++authority_only;
        auto parsed = zub_url::Url::parse(address);
        ASSERT_TRUE(parsed) << address;
        EXPECT_EQ(canonical->scheme, parsed->scheme()) << address;
        EXPECT_EQ(canonical->host, parsed->hostname()) << address;
        EXPECT_EQ(canonical->port, parsed->port_number()) << address;
    }
    EXPECT_GT(authority_only, fast);

    // The reader gives the same answers either way.
    for (const char* address : addresses) {
        web::Reader fast_reader;
        bool ok = fast_reader.read(address);
        auto parsed = zub_url::Url::parse(address);
        ASSERT_EQ(ok, parsed.is_ok()) << address;
        if (!ok)
            continue;
        EXPECT_EQ(fast_reader.scheme(), parsed->scheme()) << address;
        EXPECT_EQ(fast_reader.host(), parsed->hostname()) << address;
        EXPECT_EQ(fast_reader.port(), parsed->port_number()) << address;
    }
}

TEST(WebAddress, ReaderHistoryKeys)
{
    struct Case {
        const char* address;
        std::optional<std::string> key;
    };
    const Case cases[] = {
        { "https://wiki.test/a#b", "https://wiki.test/a" },
        { "https://WIKI.test/a#b", "https://wiki.test/a" },
        { "https://u:p@wiki.test/a#b", "https://wiki.test/a" },
        { "file:///x#y", "file:///x" },
        { "about:blank", std::nullopt },
    };
    web::Reader reader;
    for (const Case& c : cases) {
        ASSERT_TRUE(reader.read(c.address)) << c.address;
        auto key = reader.history_key();
        EXPECT_EQ(key ? std::optional<std::string>(*key) : std::nullopt, c.key) << c.address;
    }
    EXPECT_FALSE(reader.read("no address"));
    EXPECT_EQ(reader.history_key(), std::nullopt);
    EXPECT_EQ(web::identity_key("no address"), "no address");
    EXPECT_EQ(web::identity_key("https://wiki.test/#x"), "https://wiki.test/");
}

// The one look at an authority agrees with reading it byte by byte: it is
// plain when the first byte that is not a letter, digit, "-", "." or ":"
// ends it, or the address ends first, and it is not empty; a look that
// would need more than 32 bytes answers "not plain". Every length of
// authority, each kind of byte after it, and addresses that end at, just
// after or far after it.
TEST(WebAddress, PlainAuthorityAgreesWithAByteByByteReading)
{
    auto is_plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == ':';
    };
    auto reference = [&](std::string_view address, std::size_t from) {
        if (address.size() < 16)
            return false;
        for (std::size_t i = from; i < address.size(); ++i) {
            if (i - from == 32)
                return false;
            char c = address[i];
            if (c == '/' || c == '?' || c == '#' || c == '\\')
                return i != from;
            if (!is_plain(c))
                return false;
        }
        return address.size() != from;
    };
    const std::string host_bytes = "ab-c.9:Zwiki";
    const std::string tail = "x/abcdefghijklmnopqrstuvwxyz0123456789@%";
    for (std::string scheme : { "http://", "https://" }) {
        for (std::size_t size = 0; size <= 40; ++size) {
            std::string host;
            for (std::size_t k = 0; k < size; ++k)
                host += host_bytes[k % host_bytes.size()];
            for (std::string after : { "", "/", "?", "#", "\\", "@", "%", "_", "\t", "\xC3\xA9", " " }) {
                for (std::size_t rest : { 0, 1, 2, 9, 17, 40 }) {
                    std::string address = scheme + host + after + tail.substr(0, rest);
                    EXPECT_EQ(web::detail::plain_authority(address, scheme.size()), reference(address, scheme.size()))
                        << address;
                }
            }
        }
    }
}

// The host test that spares completion reading most hosts may answer "cannot"
// only where the parser's host, with or without one "www." and with or
// without its port, cannot begin with the text, and should answer it for
// the common addresses that plainly differ.
TEST(WebAddress, HostPrefixRulesOutOnlyHostsThatCannotBegin)
{
    struct Case {
        const char* typed;
        const char* address;
        bool cannot;
    };
    const Case cases[] = {
        { "wik", "https://news.example/", true },
        { "wik", "http://news.example/a/b", true },
        { "wik", "https://www.news.example/", true },
        { "wik", "http://WWW.News.example/a", true },
        { "WIK", "https://NEWS.example/", true },
        { "wik", "HTTPS://news.example/", true },
        { "wik", "https://news.example:8080/", true },
        { "w", "https://news.example", true },
        { "n", "https://news.example", false },
        { "wik", "https://wiki.example/", false },
        { "wik", "https://www.wiki.example/", false },
        { "wik", "https://WWW.WIKI.example/", false },
        { "ww", "https://www.news.example/", false },
        { "www", "https://www.news.example/", false },
        { "www.n", "https://www.news.example/", false },
        { "www.w", "https://www.news.example/", true },
        { "wik", "https://wwwnews.example/", true },
        { "wwwn", "https://wwwnews.example/", false },
        { "wik", "https://www.example/", true },
        // Texts of up to eight bytes and longer ones, against hosts that have
        // their first eight bytes and differ after them; hosts that end near
        // the address's end.
        { "wikipedi", "https://wikipedia.example/", false },
        { "wikipedi", "https://www.WikiPedia.example/", false },
        { "wikipedia", "https://wikipedia.example/", false },
        { "wikipedia", "https://wikipedix.example/", true },
        { "wikipedia", "https://www.wikipedix.example/", true },
        { "wiki-a.b", "https://wiki-a.b.example/", false },
        { "wiki-a.b", "https://wiki-a.c.example/", true },
        { "wik", "https://www.wik/", false },
        { "wik", "https://www.wix/", true },
        { "wik", "https://wikiwikiwi/", false },
        // Credentials: the host is after them.
        { "wik", "https://user@news.example/", true },
        { "wik", "https://news@wiki.example/", false },
        { "wik", "https://www.news.example@wiki.example/", false },
        { "wik", "https://a-very-long-user-name-of-many-bytes@wiki.example/", false },
        { "wik", "https://news.example.a-very-long-subdomain-name/", true },
        // What the parser changes in a host.
        { "wik", "https://wi\tki.example/", false },
        { "wik", "https://ne\tws.example/", false },
        { "wik", "https://%77iki.example/", false },
        { "wik", "https://www.%77iki.example/", false },
        { "xn", "https://b\u00FCcher.example/", false },
        { "wik", "https://b\u00FCcher.example/", false },
        // Texts the test cannot use.
        { "1", "https://news.example/", false },
        { "\xC3\xBC", "https://news.example/", false },
        { "", "https://news.example/", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(web::HostPrefix(c.typed).cannot_begin(c.address), c.cannot) << c.typed << " " << c.address;

    // Credentials, the address's end and a byte the parser changes, on either
    // side of where a look at the authority stops, after either scheme and
    // with or without "www.".
    const web::HostPrefix wik("wik");
    const web::HostPrefix xn("xn");
    for (const char* scheme : { "http://", "https://" }) {
        for (const char* www : { "", "www." }) {
            for (std::size_t size = 12; size <= 40; ++size) {
                std::string user = std::string(www) + "news" + std::string(size - 4, 'n');
                std::string address = scheme + user + "@wiki.example/";
                EXPECT_FALSE(wik.cannot_begin(address)) << address;
                EXPECT_TRUE(wik.cannot_begin(scheme + user)) << scheme + user;
                EXPECT_TRUE(wik.cannot_begin(scheme + user + "/@wiki")) << scheme + user;
                // A host outside ASCII is written as "xn--".
                EXPECT_FALSE(xn.cannot_begin(scheme + user + "\u00E9")) << scheme + user;
            }
        }
    }

    // Every pair, against the parser: "cannot" must hold for every name of the site.
    std::vector<std::string> typed;
    std::vector<std::string> addresses;
    for (const Case& c : cases) {
        typed.emplace_back(c.typed);
        addresses.emplace_back(c.address);
    }
    for (const char* extra : { "https://news.example:8", "news.example:8", "wik", "ww.", "w.", "x", "wiki.example/" })
        typed.emplace_back(extra);
    for (const char* extra : { "https://wiki.example", "https://w", "https://www.", "https://www.w", "http://wiki:80/",
                               "https://wiki.example:8080/", "https://news.example:8080/", "mailto:wiki@wiki.example",
                               "https:wiki.example/", "https://wiki.example\\x", "https://ww\tw.wiki.example/",
                               "https://a@b@wiki.example/", "https://news.example/@wiki" })
        addresses.emplace_back(extra);
    for (const std::string& text : typed) {
        web::HostPrefix prefix(text);
        for (const std::string& address : addresses) {
            if (!prefix.cannot_begin(address))
                continue;
            auto parsed = zub_url::Url::parse(address);
            if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https"))
                continue;
            std::string host(parsed->hostname());
            std::string port = parsed->port_number() ? ":" + std::to_string(*parsed->port_number()) : "";
            std::vector<std::string> names = { host, host + port };
            if (host.starts_with("www."))
                names.insert(names.end(), { host.substr(4), host.substr(4) + port });
            for (const std::string& name : names)
                EXPECT_FALSE(complete::extends(text, name)) << text << " " << address << " " << name;
        }
    }
}

// The short look that lets the scans rule an address out on its host's first
// byte may say the host begins where it looked only where the parser agrees:
// the first byte there is the host's, "www." there is the host's "www.", and
// so is the byte after it. Credentials, bytes the parser removes or decodes,
// and the authority's end on either side of 16 and 32 bytes.
TEST(WebAddress, HostIsAtOnlyWhereTheParserPutsTheHost)
{
    const std::string fill(40, 'n');
    std::size_t told = 0;
    for (std::string scheme : { "http://", "https://" }) {
        for (std::string before : std::vector<std::string> { "", "www.", "WWW.", "wWw.", "ww\tw.", "ww%77.",
                                                             "w\xC2\xADww.", "ww\xEF\xBD\x97.", "news@", "a@b@",
                                                             "user:pw@", "www.news@", fill + "@", "ww\nw.", "\t" }) {
            for (std::string host :
                 std::vector<std::string> { "wiki.example", "Wiki", "w", "1.2.3.4", "0x7f.1", "xn--bcher-kva.example",
                                            "b\xC3\xBC"
                                            "cher",
                                            "%77iki", "wi\tki", "wiki_x", fill, "" }) {
                for (std::string after : std::vector<std::string> { "", "/", "/path@x", "/%77", "?q@x", "#f@x", "\\x@y",
                                                                    ":8080/", "@wiki/", "/" + fill + "@x" }) {
                    const std::string address = scheme + before + host + after;
                    const std::size_t from = scheme.size();
                    if (!web::detail::host_is_at(address, from))
                        continue;
                    ++told;
                    auto parsed = zub_url::Url::parse(address);
                    if (!parsed)
                        continue;
                    const std::string_view name = parsed->hostname();
                    const char first = web::detail::DOMAIN_LOWER[static_cast<unsigned char>(address[from])];
                    // A host written as a number is read into other digits, but digits still.
                    if (text::is_ascii_alpha(first)) {
                        EXPECT_TRUE(!name.empty() && name.front() == first) << address << " " << name;
                    } else if (text::is_ascii_digit(first)) {
                        EXPECT_TRUE(!name.empty() && text::is_ascii_digit(name.front())) << address << " " << name;
                    }
                    const bool www = text::ascii_istarts_with(std::string_view(address).substr(from), "www.");
                    EXPECT_EQ(name.starts_with("www."), www) << address << " " << name;
                    const char fifth = address.size() > from + 4
                        ? web::detail::DOMAIN_LOWER[static_cast<unsigned char>(address[from + 4])]
                        : 0;
                    if (www && fifth != 0) {
                        EXPECT_TRUE(name.size() > 4 && name[4] == fifth) << address << " " << name;
                    }
                }
            }
        }
    }
    // It tells for the addresses the library holds.
    EXPECT_GT(told, 0u);
    for (const char* address : { "https://www.wiki.example/a/b", "http://news.example/", "https://news.example",
                                 "https://wiki.example:8080/x", "http://a-b.cd/?q=1", "https://W.example/#f" })
        EXPECT_TRUE(web::detail::host_is_at(address, std::string_view(address).find("//") + 2)) << address;
}

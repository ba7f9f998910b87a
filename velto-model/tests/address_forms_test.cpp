#include <gtest/gtest.h>

#include <velto_model/address.hpp>

using namespace velto_model::address;

TEST(AddressForms, HistoryKey)
{
    struct Case {
        const char* address;
        std::optional<std::string> key;
        const char* why;
    };
    const Case cases[] = {
        { "https://wiki.test/a?b#c", "https://wiki.test/a?b", "fragment removed" },
        { "https://wiki.test/a?b", "https://wiki.test/a?b", "no fragment" },
        { "https://WIKI.test/a#", "https://wiki.test/a", "normalised host, empty fragment" },
        { "HTTP://wiki.test", "http://wiki.test/", "normalised scheme and root path" },
        { "https://user:pw@wiki.test/a#x", "https://wiki.test/a", "credentials never reach the key" },
        { "https://user@wiki.test/", "https://wiki.test/", "a user name alone" },
        { "file:///tmp/a.html#top", "file:///tmp/a.html", "file" },
        { "mailto:someone@wiki.test", std::nullopt, "mailto" },
        { "about:blank", std::nullopt, "about" },
        { "not an address", std::nullopt, "unparsable" },
        { "https://wiki.test/a b", "https://wiki.test/a%20b", "parser normalisation" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(history_key(c.address), c.key) << c.why;
    EXPECT_EQ(history_key("https://wiki.test/p#one"), history_key("https://wiki.test/p#two"));
}

TEST(AddressForms, UpgradeToHttps)
{
    struct Case {
        const char* address;
        const char* upgraded;
    };
    const Case cases[] = {
        { "http://wiki.test/", "https://wiki.test/" },
        { "http://wiki.test:80/a", "https://wiki.test/a" },
        { "http://user:pw@wiki.test/p?q#f", "https://user:pw@wiki.test/p?q#f" },
        { "about:blank", "about:blank" },
        { "https://wiki.test/", "https://wiki.test/" },
        { "http://wiki.test:8080/", "http://wiki.test:8080/" },
        { "http://localhost/", "http://localhost/" },
        { "http://printer.local/", "http://printer.local/" },
        { "http://api.localhost/", "http://api.localhost/" },
        { "http://intranet/", "http://intranet/" },
        { "http://10.0.0.1/", "http://10.0.0.1/" },
        { "http://[::1]/", "http://[::1]/" },
        { "http://[2001:db8::1]/", "http://[2001:db8::1]/" },
        { "not an address", "not an address" },
        { "ftp://files.test/", "ftp://files.test/" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(upgrade_to_https(c.address), c.upgraded) << c.address;
}

TEST(AddressForms, DisplayForms)
{
    struct Case {
        const char* address;
        DisplayForm form;
        const char* shown;
        const char* why;
    };
    const Case cases[] = {
        { "https://www.wiki.test/a?b#c", DisplayForm::Short, "wiki.test", "host without www." },
        { "https://www.www.wiki.test/", DisplayForm::Short, "www.wiki.test", "one www. only" },
        { "https://xn--bcher-kva.test/", DisplayForm::Short, "b\xC3\xBC" "cher.test", "Unicode host" },
        { "https://wiki.test:8443/", DisplayForm::Short, "wiki.test:8443", "other port shown" },
        { "https://wiki.test:443/", DisplayForm::Short, "wiki.test", "default port dropped" },
        { "http://[::1]:8080/", DisplayForm::Short, "[::1]:8080", "IPv6" },
        { "https://user:pw@wiki.test/", DisplayForm::Short, "wiki.test", "no credentials" },
        { "https://wiki.test/", DisplayForm::Full, "https://wiki.test", "bare host without final /" },
        { "https://wiki.test", DisplayForm::Full, "https://wiki.test", "bare host typed without /" },
        { "https://wiki.test/?q", DisplayForm::Full, "https://wiki.test/?q", "query keeps the /" },
        { "https://wiki.test/?", DisplayForm::Full, "https://wiki.test/?", "empty query keeps the /" },
        { "https://wiki.test/#f", DisplayForm::Full, "https://wiki.test/#f", "fragment keeps the /" },
        { "https://wiki.test/a/", DisplayForm::Full, "https://wiki.test/a/", "deeper path" },
        { "https://user:pw@wiki.test/a", DisplayForm::Full, "https://wiki.test/a", "credentials dropped" },
        { "about:blank", DisplayForm::Full, "about:blank", "other scheme unchanged" },
        { "mailto:x@wiki.test", DisplayForm::Short, "mailto:x@wiki.test", "other scheme unchanged" },
        { "not an address", DisplayForm::Short, "not an address", "unparsable unchanged" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(display(c.address, c.form), c.shown) << c.why;
}

// A label that could pass for another is shown as it travels; one that
// cannot is shown in its own script.
TEST(AddressForms, LookalikeHostsKeepTheirAsciiForm)
{
    struct Case {
        const char* address;
        const char* shown;
        const char* why;
    };
    const Case cases[] = {
        { "https://xn--80ak6aa92e.com/", "xn--80ak6aa92e.com", "all Cyrillic, reads as apple" },
        { "https://xn--pple-43d.com/", "xn--pple-43d.com", "a Cyrillic a among Latin letters" },
        { "https://www.xn--80ak6aa92e.com/", "xn--80ak6aa92e.com", "behind www. too" },
        { "https://xn--80ak6aa92e.xn--bcher-kva.test/",
          "xn--80ak6aa92e.b\xC3\xBC"
          "cher.test",
          "each label on its own" },
        { "https://xn--e1afmkfd.xn--p1ai/", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84",
          "Cyrillic words that read as no Latin word" },
        { "https://xn--4db.test/", "\xD7\x90.test", "Hebrew" },
        { "https://xn--abc-s08fl0dtz6h.co.jp/",
          "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"
          "abc.co.jp",
          "Han with Latin is allowed" },
        { "https://xn--zca.test/", "\xC3\x9F.test", "Latin beyond ASCII" },
        { "https://xn--ggle-vifa.com/", "xn--ggle-vifa.com", "Armenian oh among Latin letters" },
        { "https://xn--pple-p5b.com/", "xn--pple-p5b.com", "Latin alpha for a, wholly Latin" },
        { "https://xn--paypa-r4a.com/", "xn--paypa-r4a.com", "Latin dotless i for l, wholly Latin" },
        { "https://xn--tore-pbb.com/", "xn--tore-pbb.com", "long s for f" },
        { "https://xn--xample-28b.com/", "xn--xample-28b.com", "turned e, kept apart by the skeleton" },
        { "https://xn--ite-bva.com/", "xn--ite-bva.com", "kra for k, kept apart by the skeleton" },
        { "https://xn--bche-0ra36r.de/", "xn--bche-0ra36r.de", "a lookalike beside a real umlaut" },
        { "https://xn--bcher-kva.de/", "b\xC3\xBC\x63her.de", "German" },
        { "https://xn--wgv71a119e.jp/", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.jp", "Japanese" },
        { "https://xn--fiqs8s.cn/", "\xE4\xB8\xAD\xE5\x9B\xBD.cn", "Chinese" },
        { "https://xn--3e0b707e.kr/", "\xED\x95\x9C\xEA\xB5\xAD.kr", "Korean" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(display(c.address, DisplayForm::Short), c.shown) << c.why;
    EXPECT_EQ(monogram("https://xn--80ak6aa92e.com/"), "X") << "the monogram of the form shown";
}

TEST(AddressForms, EditableLoadsTheSameResource)
{
    struct Case {
        const char* address;
        const char* edited;
        const char* why;
    };
    const Case cases[] = {
        { "about:blank", "", "blank" },
        { "https://wiki.test/a%20b", "https://wiki.test/a%20b", "encoded space stays" },
        { "https://wiki.test/caf%C3%A9?q=%C3%BC", "https://wiki.test/caf\xC3\xA9?q=\xC3\xBC", "letters decoded" },
        { "https://wiki.test/a%2Fb", "https://wiki.test/a%2Fb", "an encoded / stays" },
        { "https://wiki.test/a%3Fb%23c", "https://wiki.test/a%3Fb%23c", "encoded ? and # stay" },
        { "https://wiki.test/100%25", "https://wiki.test/100%25", "an encoded % stays" },
        { "https://wiki.test/%2541", "https://wiki.test/%2541", "no double decoding" },
        { "https://wiki.test/?a=%26b%2B%3D%40", "https://wiki.test/?a=%26b%2B%3D%40", "reserved characters stay" },
        { "https://wiki.test/a%2E%2E/x%5Cy", "https://wiki.test/a%2E%2E/x%5Cy", "dots and backslashes stay" },
        { "https://wiki.test/%7E%5F%2D", "https://wiki.test/~_-", "unreserved characters decoded" },
        { "https://wiki.test/x%E2%80%AEy%C3%A9", "https://wiki.test/x%E2%80%AEy\xC3\xA9", "bidi override stays" },
        { "https://wiki.test/%E2%80%8B", "https://wiki.test/%E2%80%8B", "zero width space stays" },
        { "https://wiki.test/%41%42", "https://wiki.test/AB", "ASCII decoded" },
        { "https://wiki.test/%FF", "https://wiki.test/%FF", "not UTF-8: the serialisation" },
        { "https://wiki.test/%C3%A9%0A", "https://wiki.test/%C3%A9%0A", "a control: the serialisation" },
        { "https://wiki.test/%C2%A0%C3%A9", "https://wiki.test/%C2%A0%C3%A9", "white space: the serialisation" },
        { "https://wiki.test/%zz", "https://wiki.test/%zz", "no escape" },
        { "https://user:pw@wiki.test/%C3%A9", "https://wiki.test/\xC3\xA9", "credentials dropped" },
        { "mailto:a%20b", "mailto:a%20b", "other scheme unchanged" },
        { "https://xn--bcher-kva.test/", "https://xn--bcher-kva.test/", "host stays in ASCII" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(editable(c.address), c.edited) << c.why;
}

TEST(AddressForms, EditedTextReloadsTheSameAddress)
{
    const char* addresses[] = {
        "https://wiki.test/a%2Fb/c%3Fd?e=%26f%23g#h%25i",
        "https://wiki.test/caf%C3%A9/%E2%80%8F/x",
        "https://wiki.test/%2541%252F",
        "https://wiki.test/?q=%E2%81%A6x%E2%81%A9",
    };
    for (const char* address : addresses)
        EXPECT_EQ(classify(editable(address)), Classified::url(address)) << address;
}

TEST(AddressForms, SiteAndMonogram)
{
    struct Case {
        const char* address;
        std::optional<std::string> site;
        const char* monogram;
    };
    const Case cases[] = {
        { "https://WWW.Wiki.TEST/x", "wiki.test", "W" },
        { "https://www.wiki.test/", "wiki.test", "W" },
        { "https://wiki.test/", "wiki.test", "W" },
        { "http://www./", "", "\xE2\x80\xA2" },
        { "https://42news.test/", "42news.test", "4" },
        { "https://xn--bcher-kva.test/", "xn--bcher-kva.test", "B" },
        { "https://xn--zca.test/", "xn--zca.test", "SS" },
        { "https://xn--4db.test/", "xn--4db.test", "\xD7\x90" },
        { "http://[::1]/", "[::1]", "1" },
        { "https://---.test/", "---.test", "T" },
        { "mailto:x@wiki.test", std::nullopt, "\xE2\x80\xA2" },
        { "file:///tmp/x", std::nullopt, "\xE2\x80\xA2" },
        { "not an address", std::nullopt, "\xE2\x80\xA2" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(site(c.address), c.site) << c.address;
        EXPECT_EQ(monogram(c.address), c.monogram) << c.address;
    }
    EXPECT_EQ(monogram("https://-.-/"), "\xE2\x80\xA2") << "no letter or digit";
}

TEST(AddressForms, MonogramHue)
{
    EXPECT_EQ(monogram_hue("not an address"), 61u);
    EXPECT_EQ(monogram_hue("http://www./"), 61u) << "the empty site hashes like none";
    EXPECT_EQ(monogram_hue("https://www.wiki.test/a"), monogram_hue("https://wiki.test/b"));
    // FNV-1a of "a": 0xE40C292C, which is 3826002220, modulo 360.
    EXPECT_EQ(monogram_hue("https://a/"), 3826002220u % 360);
    for (const char* address : { "https://wiki.test/", "https://example.com/", "http://[::1]/" })
        EXPECT_LT(monogram_hue(address), 360u) << address;
}

TEST(AddressForms, SchemeClasses)
{
    struct Case {
        const char* address;
        bool secure;
        bool system;
        bool without_asking;
    };
    const Case cases[] = {
        { "https://wiki.test/", true, false, false },
        { "HTTPS://wiki.test/", true, false, false },
        { "about:blank", true, false, false },
        { "data:text/html,<b>hi</b>", false, false, false },
        { "http://wiki.test/", false, false, false },
        { "tel:123", false, true, true },
        { "TEL:123", false, true, true },
        { "sms:123", false, true, true },
        { "maps:q=x", false, true, true },
        { "mailto:a@b.test", false, true, true },
        { "facetime:x", false, true, true },
        { "facetime-audio:x", false, false, true },
        { "itms-apps:x", false, true, true },
        { "itms-appss:x", false, false, true },
        { "geo:1,2", false, false, true },
        { "market:x", false, false, true },
        { "no colon", false, false, false },
        { ":x", false, false, false },
        { "ftp://x.test/", false, false, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_secure(c.address), c.secure) << c.address;
        EXPECT_EQ(is_system_url(c.address), c.system) << c.address;
        EXPECT_EQ(opens_without_asking(c.address), c.without_asking) << c.address;
    }
}

TEST(AddressForms, StripScheme)
{
    EXPECT_EQ(strip_scheme("https://www.wiki.test/a"), "wiki.test/a");
    EXPECT_EQ(strip_scheme("https://WWW.wiki.test/"), "WWW.wiki.test/") << "only lower-case www.";
    EXPECT_EQ(strip_scheme("https://www.www.x/"), "www.x/");
    EXPECT_EQ(strip_scheme("www.wiki.test"), "wiki.test");
    EXPECT_EQ(strip_scheme("mailto:x"), "mailto:x");
    EXPECT_EQ(strip_scheme("a://b://c"), "b://c");
}

TEST(UserAgents, PresetsAndChoices)
{
    auto presets = user_agent_presets();
    ASSERT_EQ(presets.size(), 6u);
    const char* ids[] = { "safari-iphone", "chrome-android", "firefox-android",
                          "safari-mac",    "chrome-windows", "firefox-windows" };
    for (std::size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ(presets[i].id, ids[i]);
    EXPECT_EQ(presets[2].label, "Firefox (Android)");
    EXPECT_EQ(presets[5].agent, "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:144.0) Gecko/20100101 Firefox/144.0");

    struct Case {
        const char* id;
        const char* custom;
        UserAgentChoice choice;
    };
    const Case cases[] = {
        { "default", "", UserAgentChoice::standard() },
        { "engine", "ignored", UserAgentChoice::web_engine() },
        { "custom", "  MyAgent/1.0 ", UserAgentChoice::agent("MyAgent/1.0") },
        { "custom", " \t\xE2\x80\x83", UserAgentChoice::standard() },
        { "Safari-Mac", "", UserAgentChoice::standard() },
        { "unknown", "", UserAgentChoice::standard() },
        { "safari-mac", "",
          UserAgentChoice::agent("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
                                 "Gecko) Version/18.6 Safari/605.1.15") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(user_agent_choice(c.id, c.custom), c.choice) << c.id;
}

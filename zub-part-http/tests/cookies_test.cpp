#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <zub_base/files.hpp>
#include <zub_part_http/cookies.hpp>
#include <zub_url/url.hpp>

using namespace zub_part_http;
using namespace std::chrono_literals;

namespace {

zub_url::Url url(std::string_view text) { return zub_url::Url::parse(text).value(); }

Time at(std::int64_t seconds) { return Time(std::chrono::seconds(seconds)); }

// A jar fed with Set-Cookie values from one URL, asked for another.
std::optional<std::string> sent(CookieJar& jar, std::string_view to) { return jar.header(to); }

} // namespace

TEST(Cookies, ParsingRejectsAndDefaults)
{
    Time now = now_time();
    EXPECT_FALSE(parse_set_cookie(url("https://a.b.c/"), "novalue", now));
    EXPECT_FALSE(parse_set_cookie(url("https://a.b.c/"), " =x", now));
    EXPECT_FALSE(parse_set_cookie(url("http://a.b.c/"), "s=1; Secure", now)) << "secure from http";

    auto c = parse_set_cookie(url("https://A.b.c/dir/page"), " n = v ; HttpOnly; SameSite=Lax", now);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name, "n");
    EXPECT_EQ(c->value, "v");
    EXPECT_EQ(c->domain, "a.b.c");
    EXPECT_EQ(c->path, "/dir");
    EXPECT_TRUE(c->host_only);
    EXPECT_TRUE(c->http_only);
    EXPECT_FALSE(c->expires);
    EXPECT_EQ(parse_set_cookie(url("https://a.b.c/page"), "n=v", now)->path, "/");
}

TEST(Cookies, DomainAttribute)
{
    Time now = now_time();
    struct Case {
        const char* from;
        const char* set;
        bool stored;
        const char* domain;
    };
    const Case cases[] = {
        { "https://a.b.c/", "n=v; Domain=b.c", true, "b.c" },
        { "https://a.b.c/", "n=v; Domain=.B.C", true, "b.c" },
        { "https://a.b.c/", "n=v; Domain=other.c", false, "" },
        { "https://a.example.com/", "n=v; Domain=com", false, "" },
        { "https://co.uk/", "n=v; Domain=co.uk", true, "co.uk" },
        { "https://1.2.3.4/", "n=v; Domain=3.4", false, "" },
        { "https://1.2.3.4/", "n=v; Domain=1.2.3.4", true, "1.2.3.4" },
    };
    for (const auto& c : cases) {
        auto parsed = parse_set_cookie(url(c.from), c.set, now);
        EXPECT_EQ(parsed.has_value(), c.stored) << c.from << " " << c.set;
        if (parsed && c.stored) {
            EXPECT_EQ(parsed->domain, c.domain) << c.set;
        }
    }
}

TEST(Cookies, HostOnlyAndDomainCookiesReachTheRightHosts)
{
    CookieJar jar;
    jar.store_all(url("https://a.b.c/"), { "host=1", "dom=2; Domain=b.c" }, now_time());
    EXPECT_EQ(sent(jar, "https://a.b.c/"), "host=1; dom=2");
    EXPECT_EQ(sent(jar, "https://x.a.b.c/"), "dom=2") << "the host-only cookie is not sent to a subdomain";
    EXPECT_EQ(sent(jar, "https://x.b.c/"), "dom=2");
    EXPECT_EQ(sent(jar, "https://b.c/"), "dom=2");
    EXPECT_EQ(sent(jar, "https://xb.c/"), std::nullopt);
}

TEST(Cookies, ExpiryMaxAgeAndReplacement)
{
    Time now = now_time();
    CookieJar jar;
    jar.store_all(url("https://h/"), { "a=1", "b=2", "gone=3; Expires=Wed, 09-Jun-2021 10:18:14 GMT" }, now);
    EXPECT_EQ(jar.cookies().size(), 2u) << "an already expired cookie is not stored";

    jar.store_all(url("https://h/"), { "a=1; Max-Age=0" }, now);
    EXPECT_EQ(sent(jar, "https://h/"), "b=2") << "Max-Age 0 deletes its namesake";

    jar.store_all(url("https://h/"), { "c=3; Expires=Wed, 09 Jun 2100 10:18:14 GMT; Max-Age=-1" }, now);
    EXPECT_EQ(sent(jar, "https://h/"), "b=2") << "Max-Age wins over a future Expires";

    // Replacing keeps the sequence: b stays before d in the header though it moves to the end of the list.
    jar.store_all(url("https://h/"), { "d=4" }, now);
    jar.store_all(url("https://h/"), { "b=22" }, now);
    EXPECT_EQ(sent(jar, "https://h/"), "b=22; d=4");
    EXPECT_EQ(jar.cookies().back().name, "b");

    auto dashed = parse_set_cookie(url("https://h/"), "e=5; Expires=Wed, 09-Jun-2100 10:18:14 GMT", now);
    ASSERT_TRUE(dashed && dashed->expires) << "dashes with a four-digit year";

    auto expiring = parse_set_cookie(url("https://h/"), "x=1; Max-Age=1", now);
    EXPECT_EQ(*expiring->expires, now + 1s);
}

TEST(Cookies, PathsSecureAndOrdering)
{
    CookieJar jar;
    Time now = now_time();
    jar.store_all(url("https://h/a/b/page"), { "deep=1", "root=2; Path=/", "a=3; Path=/a", "sec=4; Secure" }, now);
    EXPECT_EQ(sent(jar, "https://h/a/b/c"), "deep=1; sec=4; a=3; root=2");
    EXPECT_EQ(sent(jar, "https://h/a/x"), "a=3; root=2");
    EXPECT_EQ(sent(jar, "https://h/ab"), "root=2");
    EXPECT_EQ(sent(jar, "http://h/a/b/c"), "deep=1; a=3; root=2") << "secure cookies only over https";
    EXPECT_EQ(sent(jar, "wss://h/a/b/c"), "deep=1; sec=4; a=3; root=2");
}

TEST(Cookies, FileLinesRoundTripAndRefuseWhatCannotBeWritten)
{
    Cookie c { "n", "v", "h", "/", at(1700000000), false, false, false };
    EXPECT_EQ(encode_cookie_line(c), "n\tv\th\t/\t1700000000\t");
    EXPECT_EQ(decode_cookie_line(*encode_cookie_line(c)), c);
    c.secure = c.http_only = c.host_only = true;
    EXPECT_EQ(encode_cookie_line(c), "n\tv\th\t/\t1700000000\tsho");
    EXPECT_EQ(decode_cookie_line("n\tv\th\t/\t+5\toxs")->host_only, true);

    Cookie session { "n", "v", "h", "/", std::nullopt };
    EXPECT_FALSE(encode_cookie_line(session));
    Cookie tabbed { "n", "a\tb", "h", "/", at(5) };
    EXPECT_FALSE(encode_cookie_line(tabbed));

    for (const char* bad : { "n\tv\th\t/", "n\tv\th\t/\t-1\t", "n\tv\th\t/\t\t", "n\tv\th\t/\t+\t", "n\tv\th\t/\t99999999999999999999999" })
        EXPECT_FALSE(decode_cookie_line(bad)) << bad;
    auto four_flags = decode_cookie_line("n\tv\th\t/\t5");
    ASSERT_TRUE(four_flags);
    EXPECT_FALSE(four_flags->secure);
}

TEST(Cookies, FileIsPrivateRewrittenWholeAndReadBack)
{
    auto dir = zub_base::private_temp_dir().value() / "jar-test";
    std::filesystem::remove_all(dir);
    auto file = dir / "sub" / "cookies.txt";
    {
        CookieJar jar(file);
        jar.store_all(url("https://h/"), { "keep=1; Max-Age=3600", "session=2" }, now_time());
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        auto text = zub_base::read_file(file).value().value();
        EXPECT_EQ(text.rfind("keep\t1\th\t/\t", 0), 0u);
        EXPECT_EQ(text.find("session"), std::string::npos) << "session cookies stay in memory";
    }
    {
        CookieJar again(file);
        EXPECT_EQ(again.header("https://h/"), "keep=1");
        again.clear();
        EXPECT_EQ(zub_base::read_file(file).value().value(), "");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "sub"), std::filesystem::directory_iterator()), 1)
        << "no temporary file is left behind";
}

TEST(Cookies, OpeningTheJarRemovesWhatAKilledSaveLeftBehind)
{
    auto dir = zub_base::private_temp_dir().value() / "jar-stale-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto file = dir / "cookies.txt";
    ASSERT_TRUE(zub_base::write_file_atomically(file, "").is_ok());
    ASSERT_TRUE(zub_base::write_file_atomically(dir / ".cookies.txt.Kd93xQ", "half a save").is_ok());
    CookieJar jar(file);
    EXPECT_FALSE(std::filesystem::exists(dir / ".cookies.txt.Kd93xQ"));
    EXPECT_TRUE(std::filesystem::exists(file));
    std::filesystem::remove_all(dir);
}

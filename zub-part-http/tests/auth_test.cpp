#include <gtest/gtest.h>

#include <zub_part_http/auth.hpp>
#include <zub_part_http/digest.hpp>
#include <zub_url/url.hpp>

using namespace zub_part_http;

namespace {
std::vector<ParsedChallenge> parse(std::initializer_list<const char*> headers)
{
    std::vector<ParsedChallenge> out;
    for (const char* h : headers)
        parse_value(h, out);
    return out;
}
} // namespace

TEST(Auth, ParsingSplitsChallengesAndParameters)
{
    auto one = parse({ "Basic realm=\"x\", Digest realm=\"y\", nonce=\"z\"" });
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0].scheme.kind, Scheme::Kind::Basic);
    EXPECT_EQ(one[1].param("nonce"), "z");
    EXPECT_EQ(one[0].param("nonce"), std::nullopt);
    EXPECT_EQ(choose_challenge(one, false), 1u) << "Digest outranks Basic";

    auto two = parse({ "Basic realm=\"a\"", "basic realm=\"b\"" });
    EXPECT_EQ(choose_challenge(two, false), 1u) << "the last of equal rank";

    auto quoted = parse({ R"(Basic realm="a, b \"q\"", charset=UTF-8)" });
    ASSERT_EQ(quoted.size(), 1u);
    EXPECT_EQ(quoted[0].param("realm"), "a, b \"q\"");
    EXPECT_EQ(quoted[0].param("charset"), "UTF-8");

    auto token = parse({ "Bearer abc, =xyz" });
    ASSERT_EQ(token[0].params.size(), 2u);
    EXPECT_EQ(token[0].params[0], (std::pair<std::string, std::string> { "token68", "abc" }));
    EXPECT_EQ(token[0].params[1].first, "token68");

    EXPECT_TRUE(parse({ "realm=x, , " }).empty()) << "a parameter before any challenge is dropped";
    auto other = parse({ "Custom x=1" });
    EXPECT_EQ(other[0].scheme.token, "Custom");
}

TEST(Auth, TransportThatAsksLeavesOnlyBearerAndOther)
{
    EXPECT_EQ(choose_challenge(parse({ "Basic realm=a, Bearer realm=b" }), true), 1u);
    EXPECT_EQ(choose_challenge(parse({ "Basic realm=a, Digest realm=b, nonce=n" }), true), std::nullopt);
}

TEST(Auth, AnswersByResolution)
{
    auto url = zub_url::Url::parse("https://h/dir/index.html?x=1").value();
    auto other = parse({ "Custom realm=r" })[0];
    Resolution creds { Resolution::Credentials { "Aladdin", "open sesame" } };
    EXPECT_EQ(authorization_for(creds, other, url, "GET"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(authorization_for(Resolution { Resolution::Bearer { "t0k" } }, other, url, "GET"), "Bearer t0k");
    EXPECT_EQ(authorization_for(Resolution {}, other, url, "GET"), std::nullopt);
}

TEST(Auth, DigestAnswersVerifyAndUnsupportedFormsGetNone)
{
    auto url = zub_url::Url::parse("http://h/dir/index.html?x=1").value();
    struct Case {
        const char* challenge;
        bool answered;
        const char* contains;
    };
    const Case cases[] = {
        { "Digest realm=\"r\", nonce=\"n\", qop=\"auth,auth-int\", opaque=\"o\"", true, "qop=auth, nc=00000001" },
        { "Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\"", true, "algorithm=MD5, response=" },
        { "Digest realm=\"r\", nonce=\"n\", algorithm=md5", true, "algorithm=md5" },
        { "Digest realm=\"r\", nonce=\"n\", algorithm=MD5-sess", false, "" },
        { "Digest realm=\"r\"", false, "" },
    };
    for (const auto& c : cases) {
        auto challenge = parse({ c.challenge })[0];
        auto value = digest_authorization("u", "p", challenge, url, "GET");
        ASSERT_EQ(value.has_value(), c.answered) << c.challenge;
        if (!value)
            continue;
        EXPECT_NE(value->find(c.contains), std::string::npos) << *value;
        EXPECT_NE(value->find("uri=\"/dir/index.html?x=1\""), std::string::npos);
        EXPECT_TRUE(verify_digest(*value, "u", "p", "GET")) << *value;
        EXPECT_FALSE(verify_digest(*value, "u", "wrong", "GET"));
        EXPECT_FALSE(verify_digest(*value, "u", "p", "POST"));
    }
    auto sha = parse({ "Digest realm=\"r\", nonce=\"n\", algorithm=SHA-256" })[0];
    auto sha_value = digest_authorization("u", "p", sha, url, "GET");
    ASSERT_TRUE(sha_value);
    std::string ha1 = hex(sha256("u:r:p")), ha2 = hex(sha256("GET:/dir/index.html?x=1"));
    EXPECT_NE(sha_value->find("response=\"" + hex(sha256(ha1 + ":n:" + ha2)) + "\""), std::string::npos);

    EXPECT_FALSE(verify_digest("digest username=\"u\"", "u", "p", "GET"));
    std::string ha1m = md5_hex("u:r:p"), ha2m = md5_hex("GET:/x");
    std::string good = md5_hex(ha1m + ":n:" + ha2m);
    std::string upper = good;
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(verify_digest("Digest username=\"u\", realm=\"r\", nonce=\"n\", uri=\"/x\", response=\"" + good + "\"", "u", "p", "GET"));
    EXPECT_FALSE(verify_digest("Digest username=\"u\", realm=\"r\", nonce=\"n\", uri=\"/x\", response=\"" + upper + "\"", "u", "p", "GET"));
    EXPECT_FALSE(verify_digest("Digest username=\"u\", realm=\"r\", nonce=\"n\", response=\"" + good + "\"", "u", "p", "GET"));

    EXPECT_EQ(digest_cnonce().size(), 16u);
    EXPECT_NE(digest_cnonce(), digest_cnonce());
}

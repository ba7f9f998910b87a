// Exchanges kept to the public internet over libsoup: the address about to
// be connected to decides, whatever name or redirect led there. Loopback
// servers play both sides; one is counted as a public host.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <zub_part_http/client.hpp>
#include <zub_part_http/session.hpp>
#include <zub_part_http/test_certificates.hpp>
#include <zub_part_http/test_names.hpp>
#include <zub_part_http/test_server.hpp>

using namespace zub_part_http;
using namespace zub_part_http::testing;

namespace {

constexpr const char* REFUSED = ", which is on this machine or a local network";

struct PublicOnly : ::testing::Test {
    Server local = Server::start().value();
    Server standing_in = Server::start().value();
    std::shared_ptr<void> counted = count_as_public(standing_in.address());
    // A name of this machine, and one whose first answer is public and later ones are not.
    TestNames names { { { "here.test", { { "127.0.0.1" } } },
                        { "rebind.test", { { "93.184.216.34" }, { "127.0.0.1" } } } } };
    Client client = [] {
        Session session;
        session.set_provider(trusting(TestCertificates::shared().value().authority_pem));
        return ClientBuilder().session(session).build();
    }();

    std::string at(const std::string& host, std::string_view path) const
    {
        return "http://" + host + ":" + std::to_string(local.port()) + std::string(path);
    }
    zub_base::Result<Response, HttpError> get(const std::string& url, bool public_only = true) const
    {
        Request request = Request::get(url);
        request.allows_local_network = !public_only;
        return client.fetch_future(request).wait();
    }
};

} // namespace

TEST_F(PublicOnly, NoNameOrRedirectLeadsToThisMachine)
{
    // The earlier look-up a caller may have made, which saw a public address.
    g_resolver_free_addresses(g_resolver_lookup_by_name(g_resolver_get_default(), "rebind.test", nullptr, nullptr));
    ASSERT_EQ(names.lookups("rebind.test"), 1u);
    struct Case {
        std::string url;
        const char* path; // asked of this machine's server if let through
        std::string why;
    };
    const Case cases[] = {
        { at("127.0.0.1", "/a"), "/a", "127.0.0.1 is at 127.0.0.1" + std::string(REFUSED) },
        { at("here.test", "/b"), "/b", "here.test is at 127.0.0.1" + std::string(REFUSED) },
        { at("rebind.test", "/c"), "/c", "rebind.test is at 127.0.0.1" + std::string(REFUSED) },
        { standing_in.url("/redirect-to?url=" + at("127.0.0.1", "/d")), "/d",
          "127.0.0.1 is at 127.0.0.1" + std::string(REFUSED) },
        { standing_in.url("/redirect-to?url=" + at("here.test", "/e")), "/e",
          "here.test is at 127.0.0.1" + std::string(REFUSED) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto r = get(c.url);
        ASSERT_TRUE(r.is_error()) << "status " << r.value().status;
        EXPECT_EQ(r.error(), HttpError::message(c.why)) << r.error().to_string();
        EXPECT_EQ(local.hits(c.path), 0u) << "reached this machine";
    }
    EXPECT_EQ(standing_in.hits("/redirect-to"), 2u) << "the public host itself is reached";
}

TEST_F(PublicOnly, WhatMayReachThisMachineStillDoes)
{
    for (const std::string& url : { at("127.0.0.1", "/"), at("here.test", "/") }) {
        auto r = get(url, false);
        ASSERT_TRUE(r.is_ok()) << url << ": " << r.error().to_string();
        EXPECT_EQ(r.value().text(), "zub-http-ok");
    }
    auto counted_public = get(standing_in.url("/redirect/2"));
    ASSERT_TRUE(counted_public.is_ok()) << counted_public.error().to_string();
    EXPECT_EQ(counted_public.value().text(), "redirected");
}

#include <zub_url/host_scope.hpp>
#include <zub_url/url.hpp>

#include <gtest/gtest.h>

namespace {

using zub_url::HostScope;

TEST(HostScope, EachRangeOfAddressesHasItsScope)
{
    struct Case {
        const char* host;
        HostScope scope;
    };
    const Case cases[] = {
        { "127.0.0.1", HostScope::Loopback },
        { "127.255.3.4", HostScope::Loopback },
        { "0.0.0.0", HostScope::Loopback },
        { "[::1]", HostScope::Loopback },
        { "::1", HostScope::Loopback },
        { "[::]", HostScope::Loopback },
        { "169.254.169.254", HostScope::LinkLocal },
        { "[fe80::1]", HostScope::LinkLocal },
        { "[febf::1]", HostScope::LinkLocal },
        { "10.0.0.1", HostScope::Private },
        { "172.16.0.1", HostScope::Private },
        { "172.31.255.255", HostScope::Private },
        { "192.168.1.1", HostScope::Private },
        { "100.64.0.1", HostScope::Private },
        { "[fc00::1]", HostScope::Private },
        { "[fd12:3456::1]", HostScope::Private },
        { "[::ffff:7f00:1]", HostScope::Loopback },
        { "[::ffff:192.168.0.1]", HostScope::Private },
        // Their neighbours, and names, are public.
        { "172.15.255.255", HostScope::Public },
        { "172.32.0.0", HostScope::Public },
        { "100.128.0.1", HostScope::Public },
        { "169.253.0.1", HostScope::Public },
        { "128.0.0.1", HostScope::Public },
        { "8.8.8.8", HostScope::Public },
        { "[2001:db8::1]", HostScope::Public },
        { "[fec0::1]", HostScope::Public },
        { "[::2]", HostScope::Public },
        { "localhost", HostScope::Public },
        { "lists.example", HostScope::Public },
        { "", HostScope::Public },
    };
    for (const Case& c : cases)
        EXPECT_EQ(zub_url::host_scope(c.host), c.scope) << c.host;
}

TEST(HostScope, TheParsersSpellingsOfAnAddressKeepItsScope)
{
    // The parser turns every spelling of an IPv4 address into dotted decimal.
    const char* loopback[] = { "http://0x7f.1/", "http://2130706433/", "http://0177.0.0.1/", "http://[0:0::1]/",
                               "https://[::ffff:127.0.0.1]:8080/" };
    for (const char* address : loopback) {
        auto url = zub_url::Url::parse(address);
        ASSERT_TRUE(url.is_ok()) << address;
        EXPECT_EQ(zub_url::host_scope(url.value().hostname()), HostScope::Loopback)
            << address << " as " << url.value().hostname();
    }
}

} // namespace

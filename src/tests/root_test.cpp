// The root's open-URL handler: only http and https, the text as received.

#include <gtest/gtest.h>

#include <zubapp/root.hpp>

#include "support/window.hpp"

using test_window::WindowTest;

namespace {

using RootTest = WindowTest;

} // namespace

TEST_F(RootTest, OpenedUrlsOfTheWebOpenInANewTab)
{
    struct Case {
        const char* url;
        bool handled;
    };
    const Case cases[] = {
        { "HTTPS://Example.TEST/Path", true }, // the parsed scheme is lower case
        { "http://a.test/", true },
        { "mailto:someone@a.test", false },
        { "velto://history", false },
        { "not a url", false },
    };
    for (const auto& c : cases) {
        auto before = order().size();
        EXPECT_EQ(zubapp::open_url(*browser, c.url), c.handled) << c.url;
        build();
        EXPECT_EQ(order().size(), before + (c.handled ? 1 : 0)) << c.url;
        if (c.handled) {
            EXPECT_EQ(selected(), order().back()) << "selected, at the end";
            EXPECT_EQ(current().url.get_untracked(), c.url) << "the text as received";
        }
    }
}

#include <gtest/gtest.h>

#include "soup_memory_cache.hpp"

using namespace zub_part_http;
using namespace std::chrono_literals;

TEST(MemoryCache, WhatIsKeptAndForHowLong)
{
    const Time now = parse_http_date("Sun, 06 Nov 1994 08:49:37 GMT").value();
    struct Case {
        Headers headers;
        bool keepable;
        std::chrono::seconds lifetime;
    };
    const Case cases[] = {
        { {}, true, 0s },
        { { { "Cache-Control", "public, max-age=60" } }, true, 60s },
        { { { "cache-control", "MAX-AGE=\"30\"" } }, true, 30s },
        { { { "Cache-Control", "max-age=60, no-cache" } }, true, 0s },
        { { { "Cache-Control", "max-age=soon" } }, true, 0s },
        { { { "Date", "Sun, 06 Nov 1994 08:49:37 GMT" }, { "Expires", "Sun, 06 Nov 1994 08:59:37 GMT" } }, true, 600s },
        { { { "Expires", "Sun, 06 Nov 1994 08:50:37 GMT" } }, true, 60s },
        { { { "Expires", "Sun, 06 Nov 1994 08:00:00 GMT" } }, true, 0s },
        { { { "Expires", "0" } }, true, 0s },
        { { { "Cache-Control", "max-age=5" }, { "Expires", "Sun, 06 Nov 1994 09:49:37 GMT" } }, true, 5s },
        { { { "Vary", "Accept-Encoding" } }, true, 0s },
        // What the response forbids, or what it varies by, is not kept.
        { { { "Cache-Control", "max-age=60, no-store" } }, false, 0s },
        { { { "Vary", "accept-encoding, Cookie" } }, false, 0s },
        { { { "Vary", "*" } }, false, 0s },
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& [name, value] : c.headers)
            shown += name + ": " + value + "; ";
        EXPECT_EQ(MemoryCache::keepable(200, c.headers), c.keepable) << shown;
        MemoryCache cache(1 << 20);
        cache.store("https://a.test/", 200, c.headers, "https://a.test/", Bytes(10, 'x'), now);
        auto kept = cache.lookup("https://a.test/");
        ASSERT_EQ(kept.has_value(), c.keepable) << shown;
        if (!kept)
            continue;
        EXPECT_EQ(kept->lifetime, c.lifetime) << shown;
        EXPECT_EQ(kept->fresh(now + c.lifetime - 1s), c.lifetime > 0s) << shown;
        EXPECT_FALSE(kept->fresh(now + c.lifetime)) << shown;
    }
    EXPECT_FALSE(MemoryCache::keepable(206, {})) << "only whole responses";
    EXPECT_FALSE(MemoryCache::keepable(404, {}));
}

TEST(MemoryCache, KeptResponsesLeaveTheirWireFramingAndMakeRoomByAge)
{
    const Time now = now_time();
    MemoryCache cache(4000);
    cache.store("a", 200, { { "Content-Encoding", "gzip" }, { "Content-Length", "12" }, { "ETag", "\"1\"" } },
                "a-final", Bytes(1000, 'a'), now);
    auto a = cache.lookup("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->headers, (Headers { { "ETag", "\"1\"" } })) << "the body is kept decoded";
    EXPECT_EQ(a->url, "a-final");
    cache.store("b", 200, {}, "b", Bytes(1000, 'b'), now);
    cache.store("c", 200, {}, "c", Bytes(1001, 'c'), now);
    EXPECT_FALSE(cache.lookup("c")) << "over a quarter of the capacity";
    EXPECT_TRUE(cache.lookup("a")); // now the most recent
    cache.store("d", 200, {}, "d", Bytes(1000, 'd'), now);
    cache.store("e", 200, {}, "e", Bytes(1000, 'e'), now);
    EXPECT_EQ(cache.size(), 4000u);
    cache.store("f", 200, {}, "f", Bytes(1000, 'f'), now);
    EXPECT_FALSE(cache.lookup("b")) << "the least recently used goes";
    EXPECT_TRUE(cache.lookup("a"));
    cache.store("a", 200, {}, "a", Bytes(10, 'A'), now);
    EXPECT_EQ(cache.lookup("a")->body->size(), 10u) << "a later response replaces the kept one";
    EXPECT_EQ(cache.size(), 3010u);
    cache.clear();
    EXPECT_FALSE(cache.lookup("a"));
    EXPECT_EQ(cache.size(), 0u);
}

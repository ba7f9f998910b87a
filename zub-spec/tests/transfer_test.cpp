#include <zub_spec/transfer.hpp>

#include <string>

#include <gtest/gtest.h>

#include <zub_base/panic.hpp>

using namespace zub_spec::transfer;

namespace {

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

Item item_of(std::initializer_list<std::pair<std::string, std::string>> reps) {
    Item item;
    for (const auto& [mime, data] : reps) item.representations.push_back(Representation::make(mime, bytes_of(data)));
    return item;
}

TEST(Offer, WorkedThirtySixBytes) {
    const Offer offer { { item_of({ { "text/plain", "hi" } }) } };
    const auto encoded = offer.encode();
    ASSERT_TRUE(encoded.has_value());
    const Bytes want { 0x5A, 0x55, 0x42, 0x44, 0x4E, 0x44, 0x00, 0x01, 1, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 2, 0, 0, 0,
        't', 'e', 'x', 't', '/', 'p', 'l', 'a', 'i', 'n', 'h', 'i' };
    EXPECT_EQ(*encoded, want);
    EXPECT_EQ(Offer::decode(*encoded), offer);
    Bytes longer = want;
    longer.push_back(0);
    EXPECT_FALSE(Offer::decode(longer).has_value());
    // Copies share the data instead of copying it.
    const Offer copy = offer;
    EXPECT_EQ(copy.items[0].representations[0].data.get(), offer.items[0].representations[0].data.get());
}

TEST(Offer, CountLimits) {
    EXPECT_FALSE(Offer {}.encode().has_value());
    Offer many;
    for (int i = 0; i < 256; ++i) many.items.push_back(item_of({ { "text/plain", "x" } }));
    const auto encoded = many.encode();
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(Offer::decode(*encoded), many);
    many.items.push_back(item_of({ { "text/plain", "x" } }));
    EXPECT_FALSE(many.encode().has_value());

    Item wide;
    for (int i = 0; i < 32; ++i) wide.representations.push_back(Representation::make("a/t" + std::to_string(i), {}));
    EXPECT_TRUE((Offer { { wide } }).encode().has_value());
    wide.representations.push_back(Representation::make("a/t32", {}));
    EXPECT_FALSE((Offer { { wide } }).encode().has_value());
    EXPECT_FALSE((Offer { { Item {} } }).encode().has_value());
}

TEST(Offer, TypeRules) {
    EXPECT_FALSE((Offer { { item_of({ { "text/plain", "a" }, { "text/plain", "b" } }) } }).encode().has_value());
    const Offer split { { item_of({ { "text/plain", "a" } }), item_of({ { "text/plain", "b" }, { "text/html", "c" } }) } };
    ASSERT_TRUE(split.encode().has_value());
    EXPECT_EQ(split.types(), (std::vector<std::string> { "text/plain", "text/html" }));
    EXPECT_EQ(split.items[1].get("text/html").value()[0], 'c');
    EXPECT_FALSE(split.items[0].get("text/html").has_value());
    EXPECT_FALSE((Offer { { item_of({ { std::string(TRANSFER_TYPE), "x" } }) } }).encode().has_value());
    EXPECT_FALSE((Offer { { item_of({ { "bad type", "x" } }) } }).encode().has_value());

    const std::string long_mime = "a/" + std::string(253, 'b');
    EXPECT_TRUE((Offer { { item_of({ { long_mime, "" } }) } }).encode().has_value());
    EXPECT_FALSE((Offer { { item_of({ { long_mime + "b", "" } }) } }).encode().has_value());
}

// Builds raw encodings, so the decoder can be shown input the encoder never writes.
Bytes raw(std::uint32_t items, std::initializer_list<std::pair<std::string, std::string>> reps_of_first) {
    Bytes out { 'Z', 'U', 'B', 'D', 'N', 'D', 0, 1 };
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    u32(items);
    u32(static_cast<std::uint32_t>(reps_of_first.size()));
    for (const auto& [mime, data] : reps_of_first) {
        u32(static_cast<std::uint32_t>(mime.size()));
        u32(static_cast<std::uint32_t>(data.size()));
        out.insert(out.end(), mime.begin(), mime.end());
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

TEST(Offer, DecoderRefusals) {
    ASSERT_TRUE(Offer::decode(raw(1, { { "text/plain", "hi" } })).has_value());
    Bytes version = raw(1, { { "text/plain", "hi" } });
    version[7] = 2;
    Bytes past_end = raw(1, { { "text/plain", "hi" } });
    past_end[20] = 3; // data length 3, two bytes present
    Bytes mime_past_end = raw(1, { { "text/plain", "hi" } });
    mime_past_end[16] = 200;
    const Bytes cases[] = {
        Bytes(11, 0),
        version,
        raw(0, {}),
        raw(257, { { "text/plain", "" } }),
        raw(2, { { "text/plain", "" } }), // second item missing
        raw(1, {}),
        past_end,
        mime_past_end,
        raw(1, { { "text/plain", "a" }, { "text/plain", "b" } }),
        raw(1, { { std::string(TRANSFER_TYPE), "a" } }),
        raw(1, { { "text/pl\xc3", "a" } }),
        raw(1, { { "noslash", "a" } }),
        raw(1, { { std::string("text/pl\0ain", 11), "a" } }), // a NUL is valid UTF-8 but no MIME character
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_FALSE(Offer::decode(cases[i]).has_value()) << "case " << i;
}

TEST(Offer, SizeCeiling) {
    // Header 12 + item 4 + representation 8 + "a/b" 3 = 27 bytes around the data.
    const std::size_t fits = MAX_ENCODED - 27;
    Offer big { { Item { { Representation::make("a/b", Bytes(fits, 7)) } } } };
    const auto encoded = big.encode();
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(encoded->size(), MAX_ENCODED);
    EXPECT_TRUE(Offer::decode(*encoded).has_value());
    Bytes over = *encoded;
    over.push_back(0);
    EXPECT_FALSE(Offer::decode(over).has_value());
    big.items[0].representations[0] = Representation::make("a/b", Bytes(fits + 1, 7));
    EXPECT_FALSE(big.encode().has_value());
}

TEST(Mime, Validation) {
    for (const char* ok : { "image/svg+xml", "application/octet-stream", "Application/Octet-Stream", "a/b", "!#$&/^_.-+" }) {
        EXPECT_TRUE(valid_mime(ok)) << ok;
    }
    for (const char* bad : { "text/plain; charset=utf-8", "text/", "/plain", "a/b/c", "text", "", "te xt/plain", "tëxt/plain" }) {
        EXPECT_FALSE(valid_mime(bad)) << bad;
    }
    for (const std::string& bad : { std::string("text/pl\0ain", 11), std::string("text/plain\0", 11), std::string("\0/b", 3) }) {
        EXPECT_FALSE(valid_mime(bad)) << "a NUL at " << bad.find('\0');
    }
    EXPECT_TRUE(valid_mime("a/" + std::string(253, 'b')));
    EXPECT_FALSE(valid_mime("a/" + std::string(254, 'b')));
}

TEST(TargetTest, ProposalAndDelivery) {
    int delivered = 0;
    Operation answer = Operation::Move;
    Target target { { "text/plain" }, [&](const Location&) { return answer; }, [&](Drop d) {
                       ++delivered;
                       EXPECT_EQ(d.operation, Operation::Copy);
                       EXPECT_EQ(d.point, (zub_geometry::Point { 3, 4 }));
                       EXPECT_TRUE(d.internal);
                       return !d.offer.items.empty();
                   } };
    const Location copy_only { { "text/plain" }, { Operation::Copy }, { 3, 4 }, true };
    EXPECT_TRUE(copy_only.has("text/plain"));
    EXPECT_FALSE(copy_only.has("text/Plain"));
    EXPECT_EQ(target.proposal(copy_only), Operation::None);
    EXPECT_FALSE(target.deliver(copy_only, Offer { { item_of({ { "text/plain", "x" } }) } }));
    EXPECT_EQ(delivered, 0);

    answer = Operation::Copy;
    EXPECT_EQ(target.proposal(copy_only), Operation::Copy);
    EXPECT_EQ(target.proposal(Location { {}, {}, {}, false }), Operation::None);
    EXPECT_TRUE(target.deliver(copy_only, Offer { { item_of({ { "text/plain", "x" } }) } }));
    EXPECT_EQ(delivered, 1);

    const Target copy = target;
    EXPECT_EQ(copy.proposal(copy_only), Operation::Copy); // shares the closure, sees the new answer
}

TEST(TargetTest, PanicsAreContained) {
    int delivered = 0;
    const Target panicking_proposal { {}, [](const Location&) -> Operation { zub_base::panic("boom"); },
        [&](Drop) { return ++delivered > 0; } };
    const Location loc { {}, { Operation::Copy }, {}, false };
    EXPECT_EQ(panicking_proposal.proposal(loc), Operation::None);
    EXPECT_FALSE(panicking_proposal.deliver(loc, Offer {}));
    EXPECT_EQ(delivered, 0);
    const Target panicking_delivery { {}, [](const Location&) { return Operation::Copy; },
        [](Drop) -> bool { zub_base::panic("boom"); } };
    EXPECT_FALSE(panicking_delivery.deliver(loc, Offer {}));
}

std::optional<std::vector<std::string>> paths(std::string_view s) { return file_paths(bytes_of(s)); }

TEST(FilePaths, ParsesUriLists) {
    EXPECT_EQ(paths("file:///tmp/a%20b\r\n# comment\nfile://localhost/etc/hosts"),
        (std::vector<std::string> { "/tmp/a b", "/etc/hosts" }));
    EXPECT_EQ(paths("  file:///x%23y  \n\n"), (std::vector<std::string> { "/x#y" }));
    EXPECT_EQ(paths("file:///%ff"), (std::vector<std::string> { "/\xff" }));
    std::string many;
    for (int i = 0; i < 256; ++i) many += "file:///f\n";
    EXPECT_EQ(paths(many)->size(), 256u);
    many += "file:///f\n";
    EXPECT_FALSE(paths(many).has_value());
}

TEST(FilePaths, RefusesTheWholeList) {
    for (const char* bad : { "file://example.com/x", "file:///x?q", "file:///x#f", "http://x/y", "FILE:///x", "file://",
             "file:///a%zz", "file:///a%2", "file:///a%00", "# only\n\n", "", "file:///ok\nfile://other/x",
             "file:///\xc3" }) {
        EXPECT_FALSE(paths(bad).has_value()) << bad;
    }
}

} // namespace

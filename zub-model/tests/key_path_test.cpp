#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <zub_model/key.hpp>
#include <zub_model/path.hpp>

using namespace zub_model;

TEST(Keys, HandlesAndDisplay)
{
    EXPECT_EQ(Key::integer(5).handle(), 5u);
    EXPECT_EQ(Key::of_handle(5), Key::integer(5));
    EXPECT_EQ(Key::of_handle(WIDE_BIT | 0xFFFFFFFFull), std::nullopt) << "index past the table";

    Key pair = Key::pair(3, 9);
    EXPECT_EQ(pair.to_string(), "3:9");
    std::uint64_t h = pair.handle();
    EXPECT_NE(h & WIDE_BIT, 0u);
    EXPECT_EQ(Key::of_handle(h), pair);
    EXPECT_EQ(Key::pair(3, 9).handle(), h) << "same content, same handle";
    EXPECT_NE(Key::pair(9, 3).handle(), h);

    u128 uuid = (u128(0x123e4567e89b12d3ull) << 64) | 0xa456426614174000ull;
    EXPECT_EQ(Key::uuid(uuid).to_string(), "123e4567-e89b-12d3-a456-426614174000");
    EXPECT_EQ(Key::text("abc").to_string(), "abc");
    EXPECT_EQ(as_key("abc").handle(), Key::text("abc").handle());
    EXPECT_NE(Key::text("3:9").handle(), h) << "a text never aliases a pair";
}

TEST(Keys, ConcurrentInterningGivesOneHandle)
{
    std::size_t before = interned_keys();
    std::atomic<bool> go { false };
    std::vector<std::uint64_t> handles(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < handles.size(); ++i)
        threads.emplace_back([&, i] {
            while (!go) {
            }
            handles[i] = Key::text("shared-new-key").handle();
        });
    go = true;
    for (auto& t : threads)
        t.join();
    for (auto h : handles)
        EXPECT_EQ(h, handles[0]);
    EXPECT_EQ(interned_keys(), before + 1);
}

TEST(Keys, FieldKeysOfKnownLabels)
{
    struct Case {
        const char* label;
        std::uint64_t key;
    };
    const Case cases[] = {
        { "title", 0x9bbe176c0c1b6029ull }, { "visits", 0x41b28a3c592e98bdull }, { "typed", 0xb05727efaad7900bull },
        { "last_visit", 0x964b0aac115a73d9ull }, { "abc", 0x1922bb190541574bull },
    };
    for (const auto& c : cases)
        EXPECT_EQ(field_key(c.label), c.key) << c.label;
    static_assert(field_key("title") == 0x9bbe176c0c1b6029ull, "usable at compile time");
}

TEST(Interner, InternIsIdempotentAndCountsChildren)
{
    NodeId store = intern({ NodeId::root(), 101 });
    pin(store);
    NodeId record = intern({ store, 7 });
    std::size_t count = interned_nodes();
    EXPECT_EQ(intern({ store, 7 }), record);
    EXPECT_EQ(interned_nodes(), count);
    EXPECT_EQ(interner::children(store), 1u);

    Path field { record, field_key("title") };
    auto chain = field.chain();
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[1], (Path { store, 7 }));
    EXPECT_EQ(field.components(), (std::vector<std::uint64_t> { 101, 7, field_key("title") }));
}

TEST(Interner, FreeingCascadesUntilAPinnedOrKeptNode)
{
    NodeId store = intern({ NodeId::root(), 202 });
    pin(store);
    NodeId record = intern({ store, 1 });
    NodeId sub = intern({ record, 2 });
    interner::add_hold(sub);
    interner::maybe_free(sub);
    EXPECT_TRUE(is_current(sub)) << "held";
    interner::drop_hold(sub);
    interner::maybe_free(sub);
    EXPECT_FALSE(is_current(sub));
    EXPECT_FALSE(is_current(record)) << "kept only by its child";
    EXPECT_TRUE(is_current(store)) << "pinned";
    EXPECT_EQ(interner::children(store), 0u);

    EXPECT_EQ(path_of(record), Path {});
    EXPECT_EQ((Path { record, 9 }).chain().size(), 1u) << "a stale parent ends the chain";

    // Reuse: same index, next generation; the old id stays stale.
    NodeId again = intern({ store, 1 });
    EXPECT_TRUE(is_current(again));
    EXPECT_FALSE(is_current(record));
    EXPECT_NE(again, record);
}

TEST(Interner, IsPerThread)
{
    NodeId here = intern({ NodeId::root(), 303 });
    bool current_there = true;
    std::thread([&] { current_there = is_current(here) && path_of(here).key == 303; }).join();
    EXPECT_FALSE(current_there);
}

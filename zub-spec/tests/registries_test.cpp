#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/log.hpp>
#include <zub_spec/capture.hpp>
#include <zub_spec/keys.hpp>
#include <zub_spec/placeholder.hpp>

using namespace zub_spec;

TEST(Keys, MarkHandledTextForget)
{
    NodeId a = NodeId::from_parts(1, 100);
    NodeId b = NodeId::from_parts(1, 101);
    EXPECT_TRUE(keys::mark(a));
    EXPECT_FALSE(keys::mark(a)); // already there
    EXPECT_TRUE(keys::handled(a));
    EXPECT_FALSE(keys::text(a));

    keys::mark_text(b); // wants text but has no key handler
    EXPECT_FALSE(keys::text(b));
    keys::mark(b);
    EXPECT_TRUE(keys::text(b));

    keys::forget(b);
    EXPECT_FALSE(keys::handled(b));
    EXPECT_FALSE(keys::text(b));
    keys::mark(b);
    EXPECT_FALSE(keys::text(b)); // forgetting dropped the text mark too
    keys::forget(a);
    keys::forget(b);
}

TEST(Keys, FieldClaims)
{
    NodeId field = NodeId::from_parts(1, 200);
    NodeId plain = NodeId::from_parts(1, 201);
    keys::mark(field);
    struct Case {
        NodeId node;
        const char* key;
        std::uint8_t modifiers;
        bool claims;
    } cases[] = {
        { field, "Escape", 0, true },       { field, "ArrowDown", 0, true }, { field, "ArrowUp", 0, true },
        { field, "ArrowLeft", 0, false },   { field, "Enter", 0, false },    { field, "ArrowUp", KeyEvent::SHIFT, false },
        { field, "Escape", KeyEvent::CONTROL, false }, { plain, "Escape", 0, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(keys::field_claims(c.node, c.key, c.modifiers), c.claims) << c.key << " " << int(c.modifiers);
    keys::forget(field);
}

TEST(Keys, SetsArePerThread)
{
    NodeId node = NodeId::from_parts(1, 300);
    keys::mark(node);
    bool seen_elsewhere = true;
    std::thread([&] { seen_elsewhere = keys::handled(node); }).join();
    EXPECT_FALSE(seen_elsewhere);
    keys::forget(node);
}

TEST(Placeholder, ReportsOncePerKindAndListsSorted)
{
    std::vector<std::string> lines;
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        if (r.target == placeholder::LOG_TARGET)
            lines.emplace_back(r.message);
    });
    placeholder::report("zub.test.zeta", "mock");
    placeholder::report("zub.test.alpha", "mock");
    placeholder::report("zub.test.zeta", "mock");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "no renderer for piece kind \"zub.test.zeta\" on mock \xE2\x80\x94 is the piece's mock feature "
                        "enabled? (rendering a placeholder)");

    auto seen = placeholder::seen();
    std::vector<std::string> ours;
    for (const auto& k : seen) {
        if (k.starts_with("zub.test."))
            ours.push_back(k);
    }
    EXPECT_EQ(ours, (std::vector<std::string> { "zub.test.alpha", "zub.test.zeta" }));
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST(Capture, HoldsStopAtFirstUnsettled)
{
    // Process-wide list: this is the only test that registers holds.
    EXPECT_TRUE(capture::holds_settled());
    int calls = 0;
    bool second_settled = false;
    capture::register_hold([&] { ++calls; return true; });
    capture::register_hold([&] { ++calls; return second_settled; });
    capture::register_hold([&] { ++calls; return true; });
    EXPECT_FALSE(capture::holds_settled());
    EXPECT_EQ(calls, 2);
    second_settled = true;
    calls = 0;
    EXPECT_TRUE(capture::holds_settled());
    EXPECT_EQ(calls, 3);
}

TEST(Capture, FenceArmsOnceAndKeepsOnlyItsOwnResult)
{
    using Fence = capture::Fence;
    Fence fence;
    EXPECT_EQ(fence.poll(), Fence::State { Fence::Idle {} });
    EXPECT_TRUE(fence.begin(7));
    EXPECT_FALSE(fence.begin(7));
    EXPECT_EQ(fence.poll(), Fence::State { Fence::Pending {} });
    fence.complete(8, "other");
    EXPECT_EQ(fence.poll(), Fence::State { Fence::Pending {} });
    fence.complete(7, "done");
    EXPECT_EQ(fence.poll(), Fence::State { std::string("done") });
    fence.complete(7, "again"); // no longer pending
    EXPECT_EQ(fence.poll(), Fence::State { std::string("done") });
    EXPECT_TRUE(fence.begin(9)); // a new request discards the old result
    EXPECT_EQ(fence.poll(), Fence::State { Fence::Pending {} });
}

#include "support.hpp"

#include "records.hpp"

using namespace zub_reactive;
using test_support::on_fresh_thread;
using test_support::panic_text_of;

TEST(Scopes, DepthsFollowNestingAndLiveParents)
{
    on_fresh_thread([] {
        Scope child = Scope::child();
        Scope grandchild = child.create_child();
        Scope detached = Scope::detached();
        Scope gone = Scope::child();
        gone.dispose();
        Scope orphan = gone.create_child();
        struct Case {
            const char* what;
            Scope scope;
            std::uint32_t depth;
        } cases[] = {
            { "root", Scope::root(), 0 },       { "child", child, 1 },   { "grandchild", grandchild, 2 },
            { "detached", detached, 0 },        { "child of a disposed scope", orphan, 1 },
        };
        for (const auto& c : cases)
            EXPECT_EQ(records::scope_depth(c.scope.key()), c.depth) << c.what;
        Scope::root().create_child().dispose();
        child.dispose();
        EXPECT_TRUE(orphan.is_alive()) << "no disposal reaches a scope listed nowhere";
        EXPECT_FALSE(grandchild.is_alive());
    });
}

TEST(Scopes, DisposalOrderChildrenThenNodeCleanupsThenOwnCleanups)
{
    on_fresh_thread([] {
        std::vector<std::string> order;
        Scope parent = Scope::child();
        auto s = Signal<int>::create(0);
        parent.enter([&] {
            Scope inner = Scope::child();
            inner.on_cleanup([&] { order.push_back("child cleanup"); });
            Effect::create([&] {
                s.get();
                on_run_retrack([&] { order.push_back("node cleanup"); });
            });
            Scope::current().on_cleanup([&] { order.push_back("own cleanup 1"); });
            Scope::current().on_cleanup([&] { order.push_back("own cleanup 2"); });
        });
        parent.dispose();
        EXPECT_EQ(order, (std::vector<std::string> { "child cleanup", "node cleanup", "own cleanup 1", "own cleanup 2" }));
        EXPECT_TRUE(records::node(s.key())->observers.empty()) << "the removed effect no longer observes";
        parent.dispose();
        EXPECT_EQ(order.size(), 4u) << "a second disposal does nothing";
    });
}

TEST(Scopes, RemovingAChildMovesTheLastIntoItsPlace)
{
    on_fresh_thread([] {
        Scope parent = Scope::child();
        Scope first = parent.create_child(), second = parent.create_child(), third = parent.create_child();
        std::vector<int> order;
        second.on_cleanup([&] { order.push_back(2); });
        third.on_cleanup([&] { order.push_back(3); });
        first.dispose();
        EXPECT_EQ(records::scope_children(parent.key()), (std::vector<ScopeKey> { third.key(), second.key() }));
        parent.dispose();
        EXPECT_EQ(order, (std::vector<int> { 3, 2 }));
    });
}

TEST(Scopes, ContextValuesAreFoundFromBelowAndTheNearestWins)
{
    on_fresh_thread([] {
        Scope parent = Scope::child();
        Scope child = parent.create_child();
        Scope grandchild = child.create_child();
        parent.provide(std::string("outer"));
        EXPECT_EQ(grandchild.use_context<std::string>(), "outer");
        grandchild.provide(std::string("inner"));
        EXPECT_EQ(grandchild.use_context<std::string>(), "inner");
        EXPECT_EQ(child.use_context<std::string>(), "outer");
        EXPECT_FALSE(child.use_context<int>().has_value()) << "a type never provided";

        Scope::root().provide(7);
        EXPECT_EQ(child.use_context<int>(), 7);
        EXPECT_FALSE(Scope::detached().use_context<int>().has_value()) << "a detached scope sees only its own values";

        auto counter = std::make_shared<int>(0);
        Scope gone = Scope::child();
        gone.dispose();
        gone.provide(counter);
        EXPECT_EQ(counter.use_count(), 1) << "a value provided on a disposed scope is destroyed at once";
        bool called = false;
        gone.on_cleanup([&] { called = true; });
        EXPECT_FALSE(called);
    });
}

TEST(Scopes, EnterRestoresThePreviousScopeAlsoOnPanic)
{
    on_fresh_thread([] {
        Scope s = Scope::child();
        EXPECT_EQ(panic_text_of([&] { s.enter([] { zub_base::panic("x"); }); }), "x");
        EXPECT_EQ(Scope::current(), Scope::root());

        Scope gone = Scope::child();
        gone.dispose();
        auto sig = gone.enter([] { return Signal<int>::create(5); });
        EXPECT_EQ(sig.get(), 5) << "a signal made in a disposed scope is live";
        EXPECT_EQ(records::node(sig.key())->depth, 0u);
        Scope::root().create_child().dispose();
        EXPECT_TRUE(sig.is_live());
    });
}

TEST(Scopes, ACleanupPanicDropsTheRemainingCleanups)
{
    on_fresh_thread([] {
        Scope s = Scope::child();
        bool later = false;
        s.on_cleanup([] { zub_base::panic("cleanup"); });
        s.on_cleanup([&] { later = true; });
        EXPECT_EQ(panic_text_of([&] { s.dispose(); }), "cleanup");
        EXPECT_FALSE(later);
        EXPECT_FALSE(s.is_alive());
    });
}

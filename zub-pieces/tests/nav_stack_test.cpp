#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_core/nav/back.hpp>
#include <zub_core/nav/controller.hpp>
#include <zub_core/nav/requests.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/nav/stack.hpp>

#include "support/memory_nav_store.hpp"
#include <zub_pieces/testing/pieces_fixture.hpp>

namespace nav = zub_pieces::nav;
namespace props = zub_spec::props;
namespace rx = zub_reactive;
using pieces_support::RNode;
using Path = std::vector<std::string>;
using P = props::NavPatch;

namespace {

using MemoryStore = pieces_support::MemoryNavStore;

class NavStackTest : public pieces_support::PiecesTest {
protected:
    void TearDown() override
    {
        PiecesTest::TearDown();
        zub_core::nav::clear_controllers();
        zub_core::nav::set_nav_store(nullptr);
    }
    RNode build_stack(Path initial, std::optional<std::string> persist = std::nullopt)
    {
        path = scope.enter([&] { return rx::Signal<Path>::create(std::move(initial)); });
        auto counts = built;
        auto stack = nav::nav_stack(*path, zub_pieces::leaves::label("root")).destination([counts](const std::string& r) {
            ++(*counts)[r];
            return zub_pieces::leaves::label(r);
        });
        if (persist)
            stack = std::move(stack).persist_key(*persist);
        node = build(std::move(stack));
        settle();
        return node;
    }
    // Pushes and pops; titles are followed apart.
    std::vector<P> sent()
    {
        std::vector<P> out;
        for (const P& p : patches<P>(node))
            if (std::holds_alternative<P::Push>(p.value) || std::holds_alternative<P::Pop>(p.value))
                out.push_back(p);
        return out;
    }
    P push(std::string title) { return P { P::Push { std::move(title) } }; }
    P pop() { return P { P::Pop {} }; }

    std::shared_ptr<std::map<std::string, int>> built = std::make_shared<std::map<std::string, int>>();
    std::optional<rx::Signal<Path>> path;
    RNode node;
};

TEST_F(NavStackTest, PushesAndPopsFollowThePath)
{
    build_stack({ "a", "b" });
    EXPECT_EQ(sent(), (std::vector<P> { push("a"), push("b") }));
    // The root page and two pages.
    EXPECT_EQ(children(node).size(), 3u);

    path->set({ "a", "b", "c" });
    settle();
    path->set({ "a" });
    settle();
    EXPECT_EQ(sent(), (std::vector<P> { push("a"), push("b"), push("c"), pop(), pop() }));
    EXPECT_EQ((*built)["a"], 1);

    // An equal path builds and releases nothing; a new middle rebuilds what is above it.
    path->set({ "a" });
    settle();
    EXPECT_EQ(sent().size(), 5u);
    path->set({ "x", "c" });
    settle();
    EXPECT_EQ((*built)["a"], 1);
    EXPECT_EQ((*built)["c"], 2);
    EXPECT_EQ(children(node).size(), 3u);
}

TEST_F(NavStackTest, BackPopsAndANativePopSendsNoPatch)
{
    build_stack({ "a", "b" });
    emit(node, zub_spec::events::Back { false });
    settle();
    EXPECT_EQ(path->get_untracked(), (Path { "a" }));
    EXPECT_EQ(sent().back(), pop());
    const std::size_t before = sent().size();
    // The toolkit popped its page itself.
    emit(node, zub_spec::events::Back { true });
    settle();
    EXPECT_EQ(path->get_untracked(), Path {});
    EXPECT_EQ(sent().size(), before);
    // Nothing left to pop.
    emit(node, zub_spec::events::Back { false });
    settle();
    EXPECT_EQ(sent().size(), before);
}

TEST_F(NavStackTest, TheLevelAnswersItsRouteAndGoesBack)
{
    build_stack({ "a", "b" });
    EXPECT_EQ(zub_core::nav::current_route(), std::optional<std::string>("a/b"));
    EXPECT_TRUE(zub_core::nav::nav_back());
    settle();
    EXPECT_EQ(path->get_untracked(), (Path { "a" }));
    // The top page's title follows the path.
    std::vector<P> all = patches<P>(node);
    EXPECT_EQ(all.back(), (P { P::SetTitle { "a" } }));
}

TEST_F(NavStackTest, ThePathIsSavedAndRestoredUnderItsKey)
{
    auto store = std::make_shared<MemoryStore>();
    store->values["library"] = "history/day%2F1";
    zub_core::nav::set_nav_store(store);
    build_stack({}, "library");
    EXPECT_EQ(path->get_untracked(), (Path { "history", "day/1" }));
    path->set({ "bookmarks" });
    settle();
    EXPECT_EQ(store->values["library"], "bookmarks");
}

} // namespace

// Back handling: the winning handler by layer, depth and age, nav_back, the
// system back, and what the toolkit is told about it.

#include "nav_support.hpp"
#include "tree_support.hpp"

#include <zub_base/log.hpp>
#include <zub_core/nav/back.hpp>
#include <zub_core/nav/navigate.hpp>

using namespace tree_support;
using namespace zub_core::nav;
using nav_support::Level;

namespace {

using Strings = std::vector<std::string>;

struct Wish {
    std::uint64_t layer = 0;
    bool active = true;
    bool wants = true;
};

class Back : public TreeFixture {
protected:
    void TearDown() override
    {
        set_nav_observer({});
        TreeFixture::TearDown();
    }


    NavToken handler(std::string name, RNode node, std::shared_ptr<Wish> wish)
    {
        BackHandler h;
        h.node = node;
        h.layer = [wish] { return wish->layer; };
        h.active = [wish] { return wish->active; };
        h.wants = [wish] { return wish->wants; };
        h.run = [this, name] { ran.push_back(name); };
        return register_back_handler(std::move(h));
    }
    NavToken handler(std::string name, RNode node, Wish wish)
    {
        return handler(std::move(name), node, std::make_shared<Wish>(wish));
    }
    NavToken handler(std::string name, RNode node) { return handler(std::move(name), node, Wish {}); }

    // A navigation level showing these pages; its calls go to stack->log.
    std::shared_ptr<Level> register_stack(Strings pages)
    {
        auto stack = std::make_shared<Level>();
        stack->name = "stack";
        stack->log = std::make_shared<Strings>();
        stack->pages = std::move(pages);
        register_nav(stack->controller());
        return stack;
    }

    Strings told()
    {
        Strings out;
        for (const auto& call : kit->calls_named("set_system_back"))
            out.push_back(call.detail);
        kit->clear_calls();
        return out;
    }

    Strings ran;
};

TEST_F(Back, TheToolkitIsToldOnlyWhenTheWishChanges)
{
    NavToken a = handler("a", root);
    EXPECT_EQ(told(), (Strings { "true" }));
    NavToken b = handler("b", root);
    EXPECT_EQ(told(), Strings {});
    unregister_nav(a);
    EXPECT_EQ(told(), Strings {});
    unregister_nav(b);
    EXPECT_EQ(told(), (Strings { "false" }));
}

TEST_F(Back, AChangedWishIsSentOnTheNextSync)
{
    auto wish = std::make_shared<Wish>(Wish { .wants = false });
    handler("a", root, wish);
    EXPECT_EQ(told(), Strings {});
    wish->wants = true;
    sync_system_back();
    sync_system_back();
    EXPECT_EQ(told(), (Strings { "true" }));
}

TEST_F(Back, TheWinnerIsByLayerThenDepthThenNewest)
{
    RNode shallow = group(root);
    RNode deep = group(group(root));
    handler("deep", deep);
    handler("shallow-newer", shallow);
    EXPECT_TRUE(run_back_handler());
    EXPECT_EQ(ran, (Strings { "deep" }));

    clear_controllers();
    ran.clear();
    handler("older", deep);
    handler("newer", deep);
    EXPECT_TRUE(run_back_handler());
    EXPECT_EQ(ran, (Strings { "newer" }));

    handler("front", shallow, Wish { .layer = 1 });
    EXPECT_TRUE(run_back_handler());
    EXPECT_EQ(ran, (Strings { "newer", "front" }));
}

TEST_F(Back, WhileTheTreeIsBorrowedDepthsCountAsZero)
{
    RNode deep = group(group(root));
    handler("deep-older", deep);
    handler("shallow-newer", root);
    with([&](Tree&) { EXPECT_TRUE(run_back_handler()); });
    EXPECT_EQ(ran, (Strings { "shallow-newer" }));
}

TEST_F(Back, AHandlerThatIsNotActiveOrDoesNotWantItIsPassedOver)
{
    RNode deep = group(group(root));
    handler("hidden", deep, Wish { .active = false });
    handler("unwilling", deep, Wish { .wants = false });
    handler("taker", root);
    EXPECT_TRUE(run_back_handler());
    EXPECT_EQ(ran, (Strings { "taker" }));
}

TEST_F(Back, NavBackAsksTheLevelsBeforeTheHandlers)
{
    auto stack = register_stack({ "a", "b" });
    handler("handler", root);
    Strings heard;
    set_nav_observer([&](std::string_view route, std::optional<std::string_view>) { heard.emplace_back(route); });

    EXPECT_TRUE(nav_back()); // the stack pops
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(heard, (Strings { "a" }));

    EXPECT_TRUE(nav_back());
    EXPECT_TRUE(nav_back()); // nothing left to pop: the handler runs
    EXPECT_EQ(ran, (Strings { "handler" }));
    EXPECT_EQ(heard, (Strings { "a", "" }));

    clear_controllers();
    EXPECT_FALSE(nav_back());
}

TEST_F(Back, TheSystemBackGoesToHandlersOnly)
{
    auto stack = register_stack({ "a", "b" });
    handler("handler", root);
    told();
    system_back();
    EXPECT_EQ(ran, (Strings { "handler" }));
    EXPECT_TRUE(stack->log->empty());
    EXPECT_EQ(told(), Strings {}); // still wanted, already said so
}

TEST_F(Back, ASystemBackNobodyTakesIsReleasedAgain)
{
    Strings lines;
    zub_base::log::Observer watch([&](const zub_base::log::Record& r) {
        if (r.level == zub_base::log::Level::Debug)
            lines.push_back(std::string(r.target) + ": " + std::string(r.message));
    });
    handler("unwilling", root, Wish { .wants = false });
    told();
    system_back();
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(lines, (Strings { "zub_core::nav: zub: system back with no enabled handler; releasing it" }));
    // Told false although it was told nothing else before.
    EXPECT_EQ(told(), (Strings { "false" }));
}

TEST_F(Back, ASyncWhileTheTreeIsBorrowedWaitsForTheBorrowToEnd)
{
    with([&](Tree&) {
        handler("a", root);
        EXPECT_EQ(kit->count("set_system_back"), 0u);
    });
    EXPECT_EQ(told(), (Strings { "true" }));
}

TEST_F(Back, ThePumpHandsABackOnNoNodeToTheSystemBackAndReportsTheRoute)
{
    auto stack = register_stack({});
    Strings heard;
    set_nav_observer([&](std::string_view route, std::optional<std::string_view>) { heard.emplace_back(route); });
    BackHandler h;
    h.node = root;
    h.wants = [] { return true; };
    h.run = [&] {
        ran.push_back("handler");
        stack->pages = { "moved" };
    };
    register_back_handler(std::move(h));
    kit->emit(zub_spec::NodeId::none(), zub_spec::events::Back {});
    EXPECT_EQ(ran, (Strings { "handler" }));
    EXPECT_EQ(heard, (Strings { "moved" }));
}

TEST_F(Back, TreeDepthCountsAncestors)
{
    RNode a = group(root);
    RNode b = group(a);
    with([&](Tree& t) {
        EXPECT_EQ(tree_depth(t, root), 0u);
        EXPECT_EQ(tree_depth(t, b), 2u);
    });
}

TEST(BackWithoutTree, NothingIsToldAndHandlersStillRun)
{
    clear_controllers();
    bool ran = false;
    BackHandler h;
    h.wants = [] { return true; };
    h.run = [&] { ran = true; };
    register_back_handler(std::move(h));
    sync_system_back();
    EXPECT_TRUE(run_back_handler());
    EXPECT_TRUE(ran);
    clear_controllers();
}

} // namespace

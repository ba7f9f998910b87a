// Borrowing the thread's tree: re-entry, the catch-up at the end of a borrow,
// installing and uninstalling, and piece operations.

#include "tree_support.hpp"

#include <thread>

#include "tree/tls_root.hpp"

using namespace tree_support;
using namespace zub_core::tree;
namespace ev = zub_spec::events;

namespace {

class Access : public TreeFixture {};

TEST(AccessDeathTest, UsingTheTreeFromInsideATreeOperationStopsTheProcess)
{
    EXPECT_DEATH(
        {
            auto toolkit = std::make_unique<MockToolkit>();
            int window = 0;
            auto view = toolkit->adopt(&window);
            install_tree(std::make_unique<Tree>(std::move(toolkit), view, 100, 100));
            with_tree([](TreeOps&) { with_tree([](TreeOps&) {}); });
        },
        "already borrowed");
}

TEST(AccessDeathTest, AThreadWithoutATreeStopsWithTheFixedMessage)
{
    EXPECT_DEATH(with_tree([](TreeOps& tree) { return tree.root_node(); }), "zub: no tree installed on this thread");
}

TEST(AccessWithoutTree, TheSoftFormsAnswerNone)
{
    std::thread([] {
        EXPECT_FALSE(has_tree());
        EXPECT_FALSE(try_with_tree([](TreeOps& tree) { return tree.root_node(); }));
        EXPECT_FALSE(with_tree_if_free([](TreeOps&) {}));
        EXPECT_FALSE(id_of(zub_spec::NodeId::from_parts(1, 1)));
    }).join();
}

TEST_F(Access, TheSoftFormsAnswerNoneWhileTheTreeIsBorrowed)
{
    with_tree([](TreeOps&) {
        EXPECT_TRUE(has_tree());
        EXPECT_FALSE(try_with_tree([](TreeOps& tree) { return tree.root_node(); }));
        EXPECT_FALSE(try_with_tree([](TreeOps&) {}));
        EXPECT_FALSE(with_tree_if_free([](TreeOps&) {}));
        EXPECT_FALSE(id_of(zub_spec::NodeId::from_parts(1, 1)));
    });
    EXPECT_TRUE(is_mounted());
    EXPECT_EQ(try_with_tree([](TreeOps& tree) { return tree.root_node(); }), root);
}

TEST_F(Access, AnEventRaisedDuringABorrowIsPumpedBeforeTheBorrowReturns)
{
    RNode l = label(root);
    std::vector<std::string> order;
    with([&](Tree& t) { t.on_event(l, EventHandler([&](const zub_spec::Event&) { order.push_back("handler"); })); });
    with([&](Tree&) {
        kit->emit(l.id(), ev::Pressed {});
        order.push_back("closure ends");
        EXPECT_EQ(queued_event_count(), 1u);
    });
    order.push_back("caller continues");
    EXPECT_EQ(order, (std::vector<std::string> { "closure ends", "handler", "caller continues" }));
}

TEST_F(Access, ATaskPostedDuringABorrowRunsAtItsEndWithThePump)
{
    RNode l = label(root);
    std::vector<std::string> order;
    with([&](Tree& t) { t.on_event(l, EventHandler([&](const zub_spec::Event&) { order.push_back("event"); })); });
    with([&](Tree&) {
        run_posted_or_defer([&] { order.push_back("task"); });
        kit->emit(l.id(), ev::Pressed {});
        EXPECT_TRUE(order.empty());
    });
    // Both before the caller continues. The pump ends its own borrows with the
    // catch-up too, so the task runs as soon as the pump has found the handlers.
    EXPECT_EQ(order, (std::vector<std::string> { "task", "event" }));

    // Outside a borrow a posted task runs at once.
    run_posted_or_defer([&] { order.push_back("now"); });
    EXPECT_EQ(order.back(), "now");
}

TEST_F(Access, DeferredTasksRunInPostingOrderIncludingTheOnesTheyDefer)
{
    std::vector<int> order;
    with([&](Tree&) {
        run_posted_or_defer([&] {
            order.push_back(1);
            with([&](Tree&) { run_posted_or_defer([&] { order.push_back(3); }); });
        });
        run_posted_or_defer([&] { order.push_back(2); });
    });
    EXPECT_EQ(order, (std::vector<int> { 1, 3, 2 }));
}

TEST_F(Access, DeferredTasksStayQueuedAcrossARemount)
{
    int ran = 0;
    // A task deferred while the tree is busy survives the tree being replaced.
    TlsRoot& state = tls_root();
    state.tree_borrowed = true;
    run_posted_or_defer([&] { ++ran; });
    state.tree_borrowed = false;
    prepare_remount();
    EXPECT_EQ(ran, 0);
    SetUp();
    label(root); // the end of any borrow runs it
    EXPECT_EQ(ran, 1);
}

TEST_F(Access, InstallingATreeDropsTheOldOneWithItsViews)
{
    RNode l = label(root);
    auto old_view = with([&](Tree& t) { return *t.node_handle_any(l); });
    auto toolkit = std::make_unique<MockToolkit>();
    MockToolkit* second = toolkit.get();
    int window = 0;
    auto view = second->adopt(&window);
    install_tree(std::make_unique<Tree>(std::move(toolkit), view, 50, 50));
    kit = second;
    // Nothing but this test holds the old label's view any more.
    EXPECT_EQ(old_view.use_count(), 1);
    with([&](Tree& t) {
        EXPECT_EQ(t.live_node_count(), 1u);
        EXPECT_FALSE(t.node_exists(l));
    });
}

TEST_F(Access, UninstallingEmptiesTheQueueAndRemovesTheObserver)
{
    int seen = 0;
    set_event_observer(EventObserver([&](zub_spec::NodeId, const zub_spec::Event&) { ++seen; }));
    with([&](Tree&) { kit->emit(root.id(), ev::Pressed {}); });
    EXPECT_EQ(seen, 1);
    TlsRoot& state = tls_root();
    state.events.emplace_back(root.id(), ev::Pressed {});
    state.pump_pending = true;
    uninstall_tree();
    EXPECT_EQ(queued_event_count(), 0u);
    EXPECT_FALSE(state.pump_pending);
    EXPECT_FALSE(state.observer);
    SetUp();
}

TEST_F(Access, PieceOperationsAreFoundByKindAndOperation)
{
    RNode l = label(root);
    std::vector<std::string> replies;
    register_piece_operation("zub.label", "shout", PieceOperation([&](RNode, std::string_view arg, OperationReply reply) {
        reply(zub_base::Result<std::string, std::string>(std::string(arg) + "!"));
    }));
    auto collect = [&] {
        return OperationReply([&](zub_base::Result<std::string, std::string> r) { replies.push_back(r.value()); });
    };
    EXPECT_TRUE(piece_operation(l, "shout", "hey", collect()));
    EXPECT_FALSE(piece_operation(l, "whisper", "hey", collect()));
    EXPECT_FALSE(piece_operation(root, "shout", "hey", collect()));
    // A second registration replaces the first.
    register_piece_operation("zub.label", "shout", PieceOperation([&](RNode, std::string_view, OperationReply reply) {
        reply(zub_base::Result<std::string, std::string>(std::string("again")));
    }));
    EXPECT_TRUE(piece_operation(l, "shout", "hey", collect()));
    EXPECT_EQ(replies, (std::vector<std::string> { "hey!", "again" }));
}

TEST_F(Access, IdOfReadsTheIdentifierThroughTheSoftBorrow)
{
    RNode l = label(root);
    with([&](Tree& t) { t.set_id(l, "name"); });
    EXPECT_EQ(id_of(l.id()), "name");
    EXPECT_FALSE(id_of(zub_spec::NodeId::none()));
    // The toolkit's form of a key may carry an even version; it is read as odd.
    EXPECT_EQ(id_of(zub_spec::NodeId::from_parts(l.version - 1, l.index)), "name");
}

} // namespace

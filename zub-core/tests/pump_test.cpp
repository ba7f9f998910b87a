// The event queue and its pump: order, focus moves, gesture and key routing,
// stale nodes, the observer, menu commands and contained panics.

#include "tree_support.hpp"

#include <zub_base/log.hpp>
#include <zub_base/panic.hpp>
#include <zub_core/layout/pass_through.hpp>

using namespace tree_support;
using namespace zub_core::tree;
namespace ev = zub_spec::events;
using zub_spec::Event;

namespace {

class Pump : public TreeFixture {
protected:
    // Records "<name>:<event name>" for every event the node's handler sees.
    void record(RNode node, std::string name)
    {
        with([&](Tree& t) {
            t.on_event(node, EventHandler([this, name](const Event& e) {
                log.push_back(name + ":" + std::string(e.name()));
            }));
        });
    }

    std::vector<std::string> log;
};

TEST_F(Pump, AHandlerThatQueuesAnEventSeesItHandledAfterItReturns)
{
    RNode a = label(root), b = label(root);
    with([&](Tree& t) {
        t.on_event(a, EventHandler([&](const Event&) {
            log.push_back("a begins");
            enqueue_event(b.id(), ev::Pressed {});
            log.push_back("a ends");
        }));
        t.on_event(b, EventHandler([&](const Event&) { log.push_back("b"); }));
    });
    std::uint64_t before = pump_generation();
    enqueue_event(a.id(), ev::Pressed {});
    EXPECT_EQ(log, (std::vector<std::string> { "a begins", "a ends", "b" }));
    EXPECT_EQ(pump_generation(), before + 1); // one cycle took both
}

TEST_F(Pump, AFocusMoveReachesTheGainingNodeFirst)
{
    RNode a = label(root), b = label(root);
    record(a, "a");
    record(b, "b");
    with([&](Tree&) {
        kit->emit(a.id(), ev::Focus { false });
        kit->emit(b.id(), ev::Focus { true });
    });
    EXPECT_EQ(log, (std::vector<std::string> { "b:Focus", "a:Focus" }));
    EXPECT_EQ(focused_node(), b);
    with([&](Tree& t) {
        EXPECT_TRUE(t.node_probe(b)->focused);
        EXPECT_FALSE(t.node_probe(a)->focused);
    });

    // Queued gain first, then loss: the order stays as queued.
    log.clear();
    with([&](Tree&) {
        kit->emit(a.id(), ev::Focus { true });
        kit->emit(b.id(), ev::Focus { false });
    });
    EXPECT_EQ(log, (std::vector<std::string> { "a:Focus", "b:Focus" }));
    EXPECT_EQ(focused_node(), a);

    // A loss alone, reported late for a node that is no longer focused, keeps the newer focus.
    log.clear();
    enqueue_event(b.id(), ev::Focus { false });
    EXPECT_EQ(log, (std::vector<std::string> { "b:Focus" }));
    EXPECT_EQ(focused_node(), a);
}

TEST_F(Pump, AGestureGoesToTheWrapperThatEnabledItAndKeysAlsoReachTheWrappers)
{
    RNode outer = group(root, std::make_shared<zub_core::layout::PassThrough>());
    RNode inner = group(outer, std::make_shared<zub_core::layout::PassThrough>());
    RNode field = with([&](Tree& t) {
        RNode n = t.create_node("zub.text_field", zub_spec::props::TextFieldProps {}, nullptr, Flex {}, true, false, {});
        t.attach(inner, n);
        return n;
    });
    record(field, "field");
    record(inner, "inner");
    record(outer, "outer");
    with([&](Tree& t) { t.enable_gesture(outer, zub_spec::GestureKind::Tap); });

    enqueue_event(field.id(), ev::Tap { 1, 2 });
    EXPECT_EQ(log, (std::vector<std::string> { "outer:Tap" }));

    log.clear();
    enqueue_event(field.id(), ev::KeyInput { zub_spec::KeyEvent::typed_text("a", 0) });
    EXPECT_EQ(log, (std::vector<std::string> { "field:KeyInput", "inner:KeyInput", "outer:KeyInput" }));

    // Hover was never enabled: it reaches the field alone, no wrapper.
    log.clear();
    enqueue_event(field.id(), ev::Hover {});
    EXPECT_EQ(log, (std::vector<std::string> { "field:Hover" }));
}

TEST_F(Pump, AnEventForARemovedNodeHasNoEffectEvenWhenItsSlotWasReused)
{
    RNode old_node = label(root);
    record(old_node, "old");
    with([&](Tree& t) {
        kit->emit(old_node.id(), ev::Pressed {});
        t.remove_subtree(old_node);
        RNode fresh = t.create_node("zub.label", zub_spec::props::LabelProps {}, nullptr, Flex {}, true, false, {});
        EXPECT_EQ(fresh.index, old_node.index);
        t.on_event(fresh, EventHandler([&](const Event&) { log.push_back("fresh"); }));
    });
    EXPECT_TRUE(log.empty());
}

TEST_F(Pump, TheObserverSeesEveryEventFirstAlsoThoseServicesTake)
{
    RNode a = label(root);
    record(a, "a");
    set_event_observer(EventObserver([&](zub_spec::NodeId, const Event& e) {
        log.push_back("observer:" + std::string(e.name()));
    }));
    enqueue_event(a.id(), ev::Pressed {});
    enqueue_event(zub_spec::NodeId::none(), ev::LifecyclePhase { zub_spec::Lifecycle::DidLaunch });
    set_event_observer(nullptr);
    enqueue_event(a.id(), ev::Pressed {});
    EXPECT_EQ(log, (std::vector<std::string> { "observer:Pressed", "a:Pressed", "observer:LifecyclePhase",
                                               "a:Pressed" }));
}

TEST_F(Pump, AnEventWithoutANodeGoesToTheFirstRoot)
{
    record(root, "root");
    enqueue_event(zub_spec::NodeId::none(), ev::WindowResized { 10, 20 });
    // A back event without a node is the system back, not the root's.
    enqueue_event(zub_spec::NodeId::none(), ev::Back {});
    enqueue_event(root.id(), ev::Back {});
    EXPECT_EQ(log, (std::vector<std::string> { "root:WindowResized", "root:Back" }));
}

TEST_F(Pump, AMenuCommandWithoutAnActionWarnsOnce)
{
    std::vector<std::string> warnings;
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        if (r.level == zub_base::log::Level::Warn && r.target == "zub_core::menu")
            warnings.emplace_back(r.message);
    });
    record(root, "root");
    enqueue_event(zub_spec::NodeId::none(), ev::MenuCommand { 42 });
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("menu action 42 has no handler — ", 0), 0u);
    EXPECT_TRUE(log.empty());
}

TEST_F(Pump, APanicInAHandlerIsContainedAndDropsTheRestOfTheQueue)
{
    RNode a = label(root), b = label(root);
    with([&](Tree& t) {
        t.on_event(a, EventHandler([](const Event&) { zub_base::panic("row 3 is gone"); }));
    });
    record(b, "b");
    std::vector<std::string> warnings;
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        if (r.level == zub_base::log::Level::Warn && r.target == "zub_core::tree")
            warnings.emplace_back(r.message);
    });
    with([&](Tree&) {
        kit->emit(a.id(), ev::Pressed {});
        kit->emit(b.id(), ev::Pressed {});
    });
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "a native event handler panicked and was contained — the app continues, but reactive/UI "
                           "state may be inconsistent until the next interaction. Cause: row 3 is gone");
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(queued_event_count(), 0u);
    // The next event starts a fresh pump.
    enqueue_event(b.id(), ev::Pressed {});
    EXPECT_EQ(log, (std::vector<std::string> { "b:Pressed" }));
}

TEST_F(Pump, ATaskPostedDuringLayoutRunsAfterTheLayoutBorrowEnds)
{
    struct Posting final : zub_core::layout::Layout {
        std::vector<std::string>* log;
        Size measure(LayoutOps&, const std::vector<RNode>&, Proposal) const override
        {
            log->push_back("measure");
            run_posted_or_defer([l = log] { l->push_back("task"); });
            return {};
        }
        void place(LayoutOps&, const std::vector<RNode>&, Rect) const override { log->push_back("place"); }
    };
    auto layout = std::make_shared<Posting>();
    layout->log = &log;
    group(root, layout);
    with([&](Tree& t) {
        t.layout_if_needed();
        log.push_back("pass done");
    });
    EXPECT_EQ(log, (std::vector<std::string> { "measure", "place", "pass done", "task" }));
}

} // namespace

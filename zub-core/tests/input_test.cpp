// The input side of the tree: which handlers one event reaches and how they
// run, gesture re-targeting, focus probes, and the per-node input hints with
// the warnings for nodes that have no native view to carry them.

#include "input_support.hpp"

#include <functional>
#include <map>

#include <zub_core/build/build.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_reactive/signal.hpp>

using namespace input_support;
using namespace zub_core::tree;
namespace ev = zub_spec::events;
using zub_spec::Event;
using zub_spec::GestureKind;

namespace {

class Input : public InputFixture {};

TEST_F(Input, HandlersRunInRegistrationOrderInOneBatchEachOnItsOwnCopy)
{
    RNode l = label(root);
    zub_reactive::Scope test_scope = zub_reactive::Scope::child();
    std::optional<zub_reactive::Signal<int>> count;
    std::vector<int> effect_saw;
    test_scope.enter([&] {
        count = zub_reactive::Signal<int>::create(0);
        zub_reactive::Effect::create([&] { effect_saw.push_back(count->get()); });
    });
    ASSERT_EQ(effect_saw, (std::vector<int> { 0 }));

    const Event dispatched = ev::Tap { 3, 4 };
    std::vector<const Event*> seen_at;
    zub_core::build::BuildCx cx(root);
    zub_reactive::Scope gone = zub_reactive::Scope::child();
    cx.on(l, zub_core::build::Handler([&](const Event& e) {
        log.push_back("first");
        seen_at.push_back(&e);
        count->set(1);
    }));
    gone.enter([&] { cx.on(l, zub_core::build::Handler([&](const Event&) { log.push_back("disposed"); })); });
    cx.on(l, zub_core::build::Handler([&](const Event& e) {
        log.push_back("second");
        seen_at.push_back(&e);
        EXPECT_EQ(e, dispatched);
        count->set(2);
    }));
    gone.dispose();

    dispatch_to_node(l.id(), dispatched);
    EXPECT_EQ(log, (std::vector<std::string> { "first", "second" }));
    // One batch: the effect saw only the last write, once, after both handlers.
    EXPECT_EQ(effect_saw, (std::vector<int> { 0, 2 }));
    ASSERT_EQ(seen_at.size(), 2u);
    EXPECT_NE(seen_at[0], &dispatched);
    EXPECT_NE(seen_at[1], &dispatched);
    test_scope.dispose();
}

TEST_F(Input, AHandlerMayUseTheTreeAndRemoveItsNodeWithoutStoppingTheOthers)
{
    RNode l = label(root);
    with([&](Tree& t) {
        t.on_event(l, EventHandler([&](const Event&) {
            log.push_back("removes");
            with([&](Tree& tt) {
                tt.on_event(l, EventHandler([&](const Event&) { log.push_back("added while running"); }));
                tt.remove_subtree(l);
            });
        }));
        t.on_event(l, EventHandler([&](const Event&) { log.push_back("still runs"); }));
    });
    enqueue_event(l.id(), ev::Pressed {});
    EXPECT_EQ(log, (std::vector<std::string> { "removes", "still runs" }));
    log.clear();
    enqueue_event(l.id(), ev::Pressed {});
    EXPECT_TRUE(log.empty());
}

TEST_F(Input, KeyAndFocusEventsAlsoReachTheWrappersNearestFirstAtMostSixteen)
{
    std::vector<RNode> chain = wrappers(root, 20);
    RNode f = field(chain.back());
    record(f, "field");
    std::vector<std::string> through_sixteen { "field" };
    for (int i = 0; i < 20; ++i) {
        // Named by distance from the field: w0 is its nearest wrapper.
        record(chain[static_cast<std::size_t>(19 - i)], "w" + std::to_string(i));
        if (i < 16)
            through_sixteen.push_back("w" + std::to_string(i));
    }
    EXPECT_EQ(with([&](Tree& t) { return t.wrappers_above(f).size(); }), 16u);

    struct Case {
        const char* why;
        Event event;
        bool reaches_wrappers;
    };
    const Case cases[] = {
        { "a key", ev::KeyInput { zub_spec::KeyEvent::typed_text("a", 0) }, true },
        { "focus gained", ev::Focus { true }, true },
        { "focus lost", ev::Focus { false }, true },
        { "a press", ev::Pressed {}, false },
        { "a text change", ev::TextChanged { "ab" }, false },
        { "a hover nobody enabled", ev::Hover {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        log.clear();
        enqueue_event(f.id(), c.event);
        std::vector<std::string> expected;
        for (const std::string& name : c.reaches_wrappers ? through_sixteen : std::vector<std::string> { "field" })
            expected.push_back(name + ":" + std::string(c.event.name()));
        EXPECT_EQ(log, expected);
    }
}

TEST_F(Input, AWrapperChainEndsAtANativeViewAParentWithSeveralChildrenOrTheRoot)
{
    // root > pair (two children) > w > field ; pair's other child is a label.
    RNode pair = wrapper(root);
    RNode w = wrapper(pair);
    RNode f = field(w);
    label(pair);
    // root > c (native container) > w2 > field2
    RNode c = container(root);
    RNode w2 = wrapper(c);
    RNode f2 = field(w2);
    // A lone wrapper straight under the root: the root has a view.
    RNode w3 = wrapper(root);
    RNode f3 = field(w3);
    with([&](Tree& t) {
        EXPECT_EQ(t.wrappers_above(f), (std::vector<RNode> { w }));
        EXPECT_EQ(t.wrappers_above(f2), (std::vector<RNode> { w2 }));
        EXPECT_EQ(t.wrappers_above(f3), (std::vector<RNode> { w3 }));
        EXPECT_TRUE(t.wrappers_above(root).empty());
        EXPECT_TRUE(t.wrappers_above(RNode { 999, 1 }).empty());
    });
}

TEST_F(Input, GestureEventsGoToTheNearestNodeThatEnabledThatGesture)
{
    // Each case builds, under the root:
    //   frame (layout-only) > deco (layout-only, the outer element) > pad (layout-only) > btn (native)
    // with btn linked to deco as its outer element; "pad" and "deco" are
    // wrappers of btn, "frame" a wrapper of deco.
    struct Case {
        const char* why;
        std::vector<std::pair<std::string, GestureKind>> enabled;
        bool linked;
        Event event;
        std::string receiver;
    };
    const Case cases[] = {
        { "nothing enabled: the node itself", {}, true, ev::Tap {}, "btn" },
        { "enabled on the node", { { "btn", GestureKind::Tap }, { "deco", GestureKind::Tap } }, true, ev::Tap {},
          "btn" },
        { "the outer element", { { "deco", GestureKind::Tap } }, true, ev::Tap {}, "deco" },
        { "nearest on the climb", { { "pad", GestureKind::Tap }, { "deco", GestureKind::Tap } }, true, ev::Tap {},
          "pad" },
        { "a wrapper above the outer element", { { "frame", GestureKind::LongPress } }, true, ev::LongPress {},
          "frame" },
        { "another kind does not count", { { "deco", GestureKind::LongPress } }, true, ev::Tap {}, "btn" },
        { "plain wrappers without a link", { { "deco", GestureKind::Hover } }, false, ev::Hover {}, "deco" },
        { "pan is the scroll wheel's kind", { { "pad", GestureKind::Pan } }, false, ev::ScrollWheel {}, "pad" },
        { "pinch", { { "frame", GestureKind::Pinch } }, true, ev::Pinch {}, "frame" },
        { "drag", { { "pad", GestureKind::Drag } }, true, ev::Drag {}, "pad" },
        { "rotate", { { "deco", GestureKind::Rotate } }, true, ev::Rotate {}, "deco" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::map<std::string, RNode> n;
        n["frame"] = wrapper(root);
        n["deco"] = wrapper(n["frame"]);
        n["pad"] = wrapper(n["deco"]);
        n["btn"] = button(n["pad"]);
        for (const auto& [name, node] : n)
            record(node, name);
        with([&](Tree& t) {
            if (c.linked)
                t.set_element_outer(n["btn"], n["deco"]);
            for (const auto& [name, kind] : c.enabled)
                t.enable_gesture(n[name], kind);
        });
        log.clear();
        enqueue_event(n["btn"].id(), c.event);
        EXPECT_EQ(log, (std::vector<std::string> { c.receiver + ":" + std::string(c.event.name()) }));
        with([&](Tree& t) { t.remove_subtree(n["frame"]); });
    }
}

TEST_F(Input, AGestureClimbsLinkedOuterElementsPastNativeAncestors)
{
    // top (native, Tap) > mid (native) > inner (native): inner's outer is mid,
    // mid's outer is top. Native ancestors end wrapper chains, not the climb.
    RNode top = container(root);
    RNode mid = container(top);
    RNode inner = button(mid);
    with([&](Tree& t) {
        t.set_element_outer(inner, mid);
        t.set_element_outer(mid, top);
        t.enable_gesture(top, GestureKind::Tap);
        EXPECT_EQ(t.gesture_target(inner, GestureKind::Tap), top);
        // Unlinked, the native parent is no wrapper: no target.
        EXPECT_EQ(t.gesture_target(mid, GestureKind::LongPress), std::nullopt);
        EXPECT_EQ(t.gesture_target(RNode { 999, 1 }, GestureKind::Tap), std::nullopt);
    });
}

TEST_F(Input, EnablingAGestureRecordsItOnceAndAsksTheToolkitEachTimeForTheGivenNode)
{
    RNode w = wrapper(root);
    RNode b = button(w);
    TreeWarnings warnings;
    with([&](Tree& t) {
        t.enable_gesture(w, GestureKind::Tap);
        t.enable_gesture(w, GestureKind::Tap);
        t.enable_gesture(w, GestureKind::LongPress);
    });
    auto calls = kit->calls_named("enable_gesture");
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& call : calls) {
        EXPECT_EQ(call.view, view_of(b).id); // the button's view …
        EXPECT_EQ(call.node, w.id()); // … reporting for the wrapper
    }
    // A tap on a native button warns (each time), a long press does not.
    ASSERT_EQ(warnings.messages.size(), 2u);
    const std::string& m = warnings.messages[0];
    EXPECT_EQ(m.rfind("tap gesture attached to native button ", 0), 0u) << m;
    const std::string tail = "): use .action(...) instead of .on_tap(...) or .on_tap_at(...). A separate gesture "
                             "recognizer can delay pressed feedback and bypass native keyboard, accessibility, and "
                             "disabled behavior";
    ASSERT_GE(m.size(), tail.size());
    EXPECT_EQ(m.substr(m.size() - tail.size()), tail);
    EXPECT_NE(m.find(" (id: "), std::string::npos);

    // A tap on a field is no button's business.
    warnings.messages.clear();
    RNode f = field(root);
    with([&](Tree& t) { t.enable_gesture(f, GestureKind::Tap); });
    EXPECT_TRUE(warnings.messages.empty());
}

TEST_F(Input, AGestureWithoutANativeViewWarnsButStillRetargets)
{
    RNode single = wrapper(root);
    RNode l = label(single);
    RNode pair = wrapper(root);
    RNode a = label(pair);
    label(pair);
    TreeWarnings warnings;
    with([&](Tree& t) {
        t.enable_gesture(single, GestureKind::Hover); // its only child's view carries it
        t.enable_gesture(pair, GestureKind::Hover); // two children: no view stands for the pair
    });
    ASSERT_EQ(warnings.messages.size(), 1u);
    const std::string& m = warnings.messages[0];
    const std::string head = "enable_gesture(";
    const std::string tail = ") found no native view under the target node — the gesture will not fire natively "
                             "(attach it to a piece with a native handle)";
    EXPECT_EQ(m.rfind(head, 0), 0u) << m;
    ASSERT_GE(m.size(), head.size() + tail.size());
    EXPECT_EQ(m.substr(m.size() - tail.size()), tail);
    EXPECT_EQ(kit->count("enable_gesture"), 1u);
    // The record was made anyway. A child of the pair reaches it only through
    // a link: with a sibling beside it, the pair is no wrapper.
    with([&](Tree& t) {
        EXPECT_EQ(t.gesture_target(pair, GestureKind::Hover), pair);
        EXPECT_EQ(t.gesture_target(l, GestureKind::Hover), single);
        EXPECT_EQ(t.gesture_target(a, GestureKind::Hover), std::nullopt);
        t.set_element_outer(a, pair);
        EXPECT_EQ(t.gesture_target(a, GestureKind::Hover), pair);
    });
}

TEST_F(Input, FocusOnAWrapperMarksTheWrappersAboveAndTheFieldBelow)
{
    std::vector<RNode> chain = wrappers(root, 3); // outer, middle, inner
    RNode f = field(chain.back());
    RNode other = label(root);
    auto focused = [&](RNode n) { return with([&](Tree& t) { return t.node_probe(n)->focused; }); };

    dispatch_focus_probe(chain[1], true);
    EXPECT_TRUE(focused(chain[0]));
    EXPECT_TRUE(focused(chain[1]));
    EXPECT_TRUE(focused(chain[2]));
    EXPECT_TRUE(focused(f));
    EXPECT_FALSE(focused(other));
    EXPECT_EQ(focused_node(), chain[1]);

    // Another node takes focus; the first one's loss arrives late.
    dispatch_focus_probe(other, true);
    dispatch_focus_probe(chain[1], false);
    EXPECT_EQ(focused_node(), other);
    for (RNode n : { chain[0], chain[1], chain[2], f })
        EXPECT_FALSE(focused(n));
    EXPECT_TRUE(focused(other));

    // The walk down stops where a node has several children.
    RNode pair = wrapper(root);
    RNode a = label(pair);
    label(pair);
    dispatch_focus_probe(pair, true);
    EXPECT_TRUE(focused(pair));
    EXPECT_FALSE(focused(a));
}

TEST_F(Input, FocusMovesAreDeliveredGainFirstWithTheProbesAlreadyMoved)
{
    RNode a = label(root), b = label(root), c = label(root);
    std::map<std::string, RNode> n { { "a", a }, { "b", b }, { "c", c } };
    for (const auto& entry : n) {
        // Each handler notes which node holds focus when it runs.
        const std::string name = entry.first;
        const RNode node = entry.second;
        with([&](Tree& t) {
            t.on_event(node, EventHandler([&, name](const Event& e) {
                auto now = focused_node();
                std::string holder = "none";
                for (const auto& [other, key] : n) {
                    if (now == key)
                        holder = other;
                }
                log.push_back(name + ":" + std::string(e.name()) + "@" + holder);
            }));
        });
    }
    struct Step {
        std::string node;
        Event event;
    };
    struct Case {
        const char* why;
        std::vector<Step> queued;
        std::vector<std::string> handled;
        std::string focused_after;
    };
    const Case cases[] = {
        { "a loses, b gains: b first",
          { { "a", ev::Focus { false } }, { "b", ev::Focus { true } } },
          { "b:Focus@b", "a:Focus@b" },
          "b" },
        { "b gains, a loses: as queued",
          { { "b", ev::Focus { true } }, { "a", ev::Focus { false } } },
          { "b:Focus@b", "a:Focus@b" },
          "b" },
        { "the gain is taken from behind other events",
          { { "a", ev::Focus { false } }, { "c", ev::Pressed {} }, { "b", ev::Focus { true } } },
          { "b:Focus@b", "a:Focus@b", "c:Pressed@b" },
          "b" },
        { "a gain of the same node is not moved ahead",
          { { "a", ev::Focus { false } }, { "a", ev::Focus { true } } },
          { "a:Focus@none", "a:Focus@a" },
          "a" },
        { "a loss alone", { { "a", ev::Focus { false } } }, { "a:Focus@none" }, "none" },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        dispatch_focus_probe(a, true);
        log.clear();
        with([&](Tree&) {
            for (const Step& s : k.queued)
                kit->emit(n[s.node].id(), s.event);
        });
        EXPECT_EQ(log, k.handled);
        EXPECT_EQ(focused_node(),
                  k.focused_after == "none" ? std::nullopt : std::optional<RNode>(n[k.focused_after]));
    }
}

TEST_F(Input, SelectionAndValueProbes)
{
    RNode l = label(root, "start");
    struct Case {
        const char* why;
        std::function<void(Tree&)> change;
        std::int64_t selected;
        double value;
        std::string text;
    };
    const Case cases[] = {
        { "a selection", [&](Tree& t) { t.set_probe_selected(l, 3); }, 3, 3.0, "start" },
        { "no selection", [&](Tree& t) { t.set_probe_selected(l, std::nullopt); }, -1, -1.0, "start" },
        { "a value and its text", [&](Tree& t) { t.set_probe_value(l, "42 %", 0.42); }, -1, 0.42, "42 %" },
        { "a missing node changes nothing", [&](Tree& t) { t.set_probe_value(RNode { 999, 1 }, "x", 7); }, -1,
          0.42, "42 %" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto probe = with([&](Tree& t) {
            c.change(t);
            return *t.node_probe(l);
        });
        EXPECT_EQ(probe.selected, c.selected);
        EXPECT_EQ(probe.value, c.value);
        EXPECT_EQ(probe.text, c.text);
    }
}

TEST_F(Input, InputHintsFindTheirViewByTheirOwnRule)
{
    // w > field: each operation is asked at the wrapper and at the field.
    struct Case {
        const char* op;
        std::function<void(Tree&, RNode)> call;
        bool searches_below; // false: only a node's own view is served
    };
    zub_spec::InputTraits traits;
    traits.secure = true;
    const Case cases[] = {
        { "focus", [](Tree& t, RNode n) { t.focus_node(n, true); }, true },
        { "set_focusable", [](Tree& t, RNode n) { t.set_focusable(n, true); }, true },
        { "set_cursor", [](Tree& t, RNode n) { t.set_node_cursor(n, zub_spec::Cursor {}); }, true },
        { "set_drag_region", [](Tree& t, RNode n) { t.set_node_drag_region(n, true); }, true },
        { "set_input_traits", [&](Tree& t, RNode n) { t.set_node_input_traits(n, traits); }, false },
        { "set_selectable", [](Tree& t, RNode n) { t.set_node_selectable(n, true); }, false },
    };
    RNode w = wrapper(root);
    RNode f = field(w);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        kit->clear_calls();
        with([&](Tree& t) { c.call(t, w); });
        auto at_wrapper = kit->calls_named(c.op);
        ASSERT_EQ(at_wrapper.size(), c.searches_below ? 1u : 0u);
        if (c.searches_below) {
            EXPECT_EQ(at_wrapper[0].view, view_of(f).id);
            if (c.op == std::string("focus") || c.op == std::string("set_focusable")) {
                EXPECT_EQ(at_wrapper[0].node, w.id()); // reported for the node that asked
            }
        }
        kit->clear_calls();
        with([&](Tree& t) { c.call(t, f); });
        auto at_field = kit->calls_named(c.op);
        ASSERT_EQ(at_field.size(), 1u);
        EXPECT_EQ(at_field[0].view, view_of(f).id);
    }
    EXPECT_TRUE(view_of(f).input_traits.secure);
    EXPECT_TRUE(view_of(f).selectable);
    EXPECT_TRUE(view_of(f).drag_region);
}

TEST_F(Input, NodesWithoutAViewWarnOnlyWhereTheyWouldSilentlyLoseSomething)
{
    struct Case {
        const char* why;
        std::function<void(Tree&, RNode)> call;
        std::string warning; // empty: silent
    };
    const Case cases[] = {
        { "set_focusable", [](Tree& t, RNode n) { t.set_focusable(n, true); },
          "set_focusable found no native view under the target node — the piece will not join the focus order" },
        { "drag region", [](Tree& t, RNode n) { t.set_node_drag_region(n, true); },
          "window_drag_region found no native view under the target node; give the region a piece with a native "
          "view (a background, a row)" },
        { "focus", [](Tree& t, RNode n) { t.focus_node(n, true); }, "" },
        { "cursor", [](Tree& t, RNode n) { t.set_node_cursor(n, zub_spec::Cursor {}); }, "" },
        { "input traits", [](Tree& t, RNode n) { t.set_node_input_traits(n, zub_spec::InputTraits {}); }, "" },
        { "selectable", [](Tree& t, RNode n) { t.set_node_selectable(n, true); }, "" },
    };
    RNode pair = wrapper(root); // two children: no single view stands for it
    label(pair);
    label(pair);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TreeWarnings warnings;
        kit->clear_calls();
        with([&](Tree& t) {
            c.call(t, pair);
            c.call(t, RNode { 999, 1 }); // a missing node says nothing
        });
        EXPECT_EQ(warnings.messages,
                  c.warning.empty() ? std::vector<std::string> {} : std::vector<std::string> { c.warning });
        EXPECT_TRUE(kit->calls().empty());
    }
}

TEST_F(Input, GridFactsAndWholeRowsAreWrittenIntoTheFlexRecord)
{
    RNode n = wrapper(root);
    auto flex = [&] { return with([&](Tree& t) { return t.node(n)->flex; }); };
    struct Case {
        const char* why;
        std::uint64_t facts;
        std::uint16_t span;
        std::uint8_t cell;
        std::uint8_t row_alignment;
        bool grid_row;
    };
    const Case cases[] = {
        { "all unset changes nothing", 0xFFFF'0000ULL, 0, 255, 255, false },
        { "a span", 0xFFFF'0000ULL | 3, 3, 255, 255, false },
        { "0 is an alignment like any other", 0xFF00'0000ULL, 3, 0, 255, false },
        { "cell alignment, the span kept", (4ULL << 16) | (255ULL << 24), 3, 4, 255, false },
        { "row alignment and the row flag", (255ULL << 16) | (2ULL << 24) | (1ULL << 32), 3, 4, 2, true },
        { "the row flag is never cleared here", 0xFFFF'0000ULL, 3, 4, 2, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        with([&](Tree& t) { t.set_grid_facts(n, c.facts); });
        Flex f = flex();
        EXPECT_EQ(f.grid_span, c.span);
        EXPECT_EQ(f.grid_cell_alignment, c.cell);
        EXPECT_EQ(f.grid_row_alignment, c.row_alignment);
        EXPECT_EQ(f.grid_row, c.grid_row);
    }

    RNode whole = with([&](Tree& t) {
        Flex wf;
        wf.whole_row = true;
        return t.create_node("zub.layout", std::any {}, column(), wf, false, false, {});
    });
    with([&](Tree& t) {
        t.forward_whole_row(n, whole);
        EXPECT_TRUE(t.node(n)->flex.whole_row);
        t.forward_whole_row(n, RNode { 999, 1 }); // a missing source gives false
        EXPECT_FALSE(t.node(n)->flex.whole_row);
    });
}

TEST_F(Input, ModifiersAndEditAndUndoStatePassThroughUnchanged)
{
    kit->set_modifiers(zub_spec::Modifiers { .shift = true, .command = false, .option = true });
    zub_spec::UndoState undo { "Undo Typing", "Redo Typing", true, false };
    zub_spec::EditState edit;
    edit.bits = 0b101;
    with([&](Tree& t) {
        EXPECT_EQ(t.modifiers(), (zub_spec::Modifiers { .shift = true, .command = false, .option = true }));
        t.set_undo_state(undo);
        t.set_edit_state(edit);
    });
    EXPECT_EQ(kit->undo_state(), undo);
    EXPECT_EQ(kit->edit_state().bits, edit.bits);
}

} // namespace

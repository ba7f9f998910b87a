// Tap, drag, hover and key handlers, the focus binding in both directions,
// and the system back through back handlers.

#include "modifier_support.hpp"

#include <algorithm>

#include <zub_core/nav/back.hpp>
#include <zub_core/nav/controller.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/nav/back.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_spec/keys.hpp>

using namespace modifier_support;
using namespace zub_pieces::decorators;
namespace events = zub_spec::events;
using zub_spec::GestureKind;
using zub_spec::Phase;

namespace {

// A native button, as the button piece creates it.
struct NativeButton : Decorate<NativeButton> {
    RNode build(BuildCx& cx) &&
    {
        zub_spec::props::ButtonProps props;
        props.title = "OK";
        return cx.leaf("zub.button", props, Flex {});
    }
};

// A text field node.
struct Field : Decorate<Field> {
    RNode build(BuildCx& cx) && { return cx.leaf("zub.text_field", zub_spec::props::TextFieldProps {}, Flex {}); }
};

class InputOps : public ModifierFixture {
public:
    void SetUp() override
    {
        ModifierFixture::SetUp();
        zub_core::nav::clear_controllers();
    }
    void TearDown() override
    {
        ModifierFixture::TearDown();
        zub_core::nav::clear_controllers();
    }
    std::vector<GestureKind> gestures(RNode node) { return view(node).gestures; }
    std::vector<std::string> focus_requests()
    {
        std::vector<std::string> out;
        for (const auto& call : kit->calls_named("focus"))
            out.push_back(call.detail);
        return out;
    }
    void system_back() { emit(RNode::null(), events::Back {}); }
};

TEST_F(InputOps, ATapHandlerRunsOncePerTapAndIgnoresOtherEvents)
{
    int taps = 0;
    std::vector<zub_geometry::Point> points;
    RNode n = build(Tile().on_tap([&] { ++taps; }).on_tap_at([&](zub_geometry::Point p) { points.push_back(p); }));
    EXPECT_EQ(kind(n), "zub.label");
    EXPECT_EQ(gestures(n), (std::vector<GestureKind> { GestureKind::Tap, GestureKind::Tap }));
    emit(n, events::Tap { 3, 4 });
    emit(n, events::Hover { 1, 1, Phase::Began });
    emit(n, events::Tap { 5, 6 });
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(points, (std::vector<zub_geometry::Point> { { 3, 4 }, { 5, 6 } }));
}

TEST_F(InputOps, EachButtonsTapReachesOnlyItsOwnHandler)
{
    std::vector<std::string> got;
    RNode n = build(Tile()
                        .on_tap([&] { got.push_back("tap"); })
                        .on_tap_at([&](zub_geometry::Point) { got.push_back("tap at"); })
                        .on_middle_tap([&] { got.push_back("middle"); }));
    EXPECT_EQ(gestures(n), (std::vector<GestureKind> { GestureKind::Tap, GestureKind::Tap, GestureKind::Tap }))
        << "a middle tap is one of the view's taps";
    struct Case {
        std::uint8_t button;
        std::vector<std::string> handlers;
    };
    const Case cases[] = {
        { 1, { "tap", "tap at" } },
        { 2, { "middle" } },
        { 3, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.button));
        got.clear();
        emit(n, events::Tap { 3, 4, c.button });
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.handlers);
    }
}

TEST_F(InputOps, DragAndHoverSeeEveryPhase)
{
    std::vector<events::Drag> drags;
    std::vector<events::Hover> hovers;
    RNode n = build(Tile().on_drag([&](const events::Drag& d) { drags.push_back(d); }).on_hover([&](const events::Hover& h) {
        hovers.push_back(h);
    }));
    EXPECT_EQ(gestures(n), (std::vector<GestureKind> { GestureKind::Drag, GestureKind::Hover }));
    const std::vector<events::Drag> sent { { 1, 1, 0, 0, Phase::Began }, { 4, 5, 3, 4, Phase::Changed }, { 6, 6, 5, 5, Phase::Ended } };
    for (const auto& d : sent)
        emit(n, d);
    EXPECT_EQ(drags, sent);
    const std::vector<events::Hover> moves { { 1, 1, Phase::Began }, { 2, 2, Phase::Changed }, { 9, 9, Phase::Ended } };
    for (const auto& h : moves)
        emit(n, h);
    EXPECT_EQ(hovers, moves);
}

TEST_F(InputOps, TheTwoTapWarnings)
{
    Warnings warnings;
    int taps = 0;
    RNode bare = build(Bare().on_tap([&] { ++taps; }));
    ASSERT_EQ(warnings.messages.size(), 1u);
    EXPECT_EQ(warnings.messages[0], "enable_gesture(Tap) found no native view under the target node — the gesture will "
                                    "not fire natively (attach it to a piece with a native handle)");
    emit(bare, events::Tap { 1, 1 });
    EXPECT_EQ(taps, 1); // delivered by hand here; no toolkit ever sends it for this node

    RNode button = build(NativeButton().on_tap([] {}));
    ASSERT_EQ(warnings.messages.size(), 2u);
    const std::string& m = warnings.messages[1];
    EXPECT_EQ(m.rfind("tap gesture attached to native button ", 0), 0u) << m;
    EXPECT_NE(m.find("use .action(...) instead of .on_tap(...) or .on_tap_at(...)"), std::string::npos) << m;
    // Enabled all the same.
    EXPECT_EQ(gestures(button), std::vector<GestureKind> { GestureKind::Tap });
}

TEST_F(InputOps, AKeyHandlerMarksTheNodeAndItsNativeViewForKeys)
{
    std::vector<std::string> keys;
    RNode pad = build(Field().padding(2.0).on_key([&](const zub_spec::KeyEvent& k) { keys.push_back(k.key); }));
    RNode field = children(pad).at(0);
    EXPECT_TRUE(zub_spec::keys::handled(pad.id()));
    EXPECT_TRUE(zub_spec::keys::handled(field.id()));
    EXPECT_TRUE(zub_spec::keys::field_claims(field.id(), "Escape", 0));
    EXPECT_FALSE(zub_spec::keys::field_claims(field.id(), "Escape", zub_spec::KeyEvent::SHIFT));
    emit(pad, events::KeyInput { zub_spec::KeyEvent { "ArrowUp", std::nullopt, 0 } });
    emit(pad, events::Tap { 0, 0 });
    EXPECT_EQ(keys, std::vector<std::string> { "ArrowUp" });
}

TEST_F(InputOps, FocusBindingRequests)
{
    // What the tree is asked, step by step, for a field whose flag starts as given.
    struct Step {
        const char* what;
        std::function<void(zub_reactive::Signal<bool>&, InputOps&, RNode)> act;
        std::vector<std::string> requests; // since the last step
        bool flag;
    };
    auto write = [](bool v) {
        return [v](zub_reactive::Signal<bool>& f, InputOps&, RNode) { f.set(v); };
    };
    auto report = [](bool v) {
        return [v](zub_reactive::Signal<bool>&, InputOps& t, RNode n) { t.emit(n, events::Focus { v }); };
    };
    struct Case {
        const char* what;
        bool start;
        std::vector<std::string> at_build;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases {
        { "starts false: nothing asked", false, {}, {} },
        { "starts true: one request after the build", true, { "true" }, { { "the toolkit reports it", report(true), {}, true } } },
        { "the user clicks in and out", false, {},
          { { "click in", report(true), {}, true }, { "click out", report(false), {}, false } } },
        { "the program lets go and takes it back", false, {},
          { { "click in", report(true), {}, true },
            { "set false", write(false), { "false" }, false },
            { "toolkit answers", report(false), {}, false },
            { "set true", write(true), { "true" }, true } } },
        { "writes within a turn that end where they began", false, {},
          { { "click in", report(true), {}, true },
            { "false then true", [](zub_reactive::Signal<bool>& f, InputOps&, RNode) {
                  f.set(false);
                  f.set(true);
              }, {}, true } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto flag = scope.enter([&] { return zub_reactive::Signal<bool>::create(c.start); });
        RNode n = build(Field().focused(flag));
        EXPECT_TRUE(focus_requests().empty()); // never inside the build
        main_queue().run_all();
        EXPECT_EQ(focus_requests(), c.at_build);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.what);
            kit->clear_calls();
            step.act(flag, *this, n);
            flush();
            main_queue().run_all();
            EXPECT_EQ(focus_requests(), step.requests);
            EXPECT_EQ(flag.get_untracked(), step.flag);
        }
        kit->clear_calls();
    }
}

TEST_F(InputOps, AHandlerOfADisposedScopeDoesNotRun)
{
    int taps = 0;
    zub_reactive::Scope branch = scope.enter([] { return zub_reactive::Scope::child(); });
    BuildCx cx(root);
    RNode n = branch.enter([&] { return zub_core::build::build(Tile().on_tap([&] { ++taps; }), cx); });
    branch.dispose();
    emit(n, events::Tap { 1, 1 });
    EXPECT_EQ(taps, 0);
}

TEST_F(InputOps, TheSystemBackRunsAnEnabledHandlerOnly)
{
    auto enabled = scope.enter([] { return zub_reactive::Signal<bool>::create(false); });
    int backs = 0;
    build(Tile().on_system_back(enabled, [&] { ++backs; }));
    EXPECT_FALSE(kit->system_back());
    system_back();
    EXPECT_EQ(backs, 0);
    enabled.set(true);
    flush();
    EXPECT_TRUE(kit->system_back()); // the toolkit is told someone wants it
    system_back();
    EXPECT_EQ(backs, 1);
    enabled.set(false);
    flush();
    EXPECT_FALSE(kit->system_back());
}

TEST_F(InputOps, BackHandlersOrderByLayerThenDepthThenRecency)
{
    std::vector<std::string> ran;
    auto handler = [&](const char* name) { return [&ran, name] { ran.emplace_back(name); }; };
    // A chain of wrappers gives nodes at depths 3 and 5.
    std::vector<RNode> chain { build(Tile().padding(0.0).padding(0.0).padding(0.0).padding(0.0)) };
    while (!children(chain.back()).empty())
        chain.push_back(children(chain.back()).at(0));
    RNode at3 = chain.at(2);
    RNode at5 = chain.at(4);
    RNode a = chain.at(0);
    with([&](Tree& t) {
        EXPECT_EQ(zub_core::nav::tree_depth(t, at3), 3u);
        EXPECT_EQ(zub_core::nav::tree_depth(t, at5), 5u);
    });
    scope.enter([&] {
        zub_pieces::nav::install_back_handler(at5, true, handler("depth 5"));
        zub_pieces::nav::install_back_handler(at3, true, handler("depth 3"));
    });
    zub_core::nav::system_back();
    EXPECT_EQ(ran, std::vector<std::string> { "depth 5" });

    // The same node twice: the later one wins.
    scope.enter([&] { zub_pieces::nav::install_back_handler(at5, true, handler("later")); });
    zub_core::nav::system_back();
    EXPECT_EQ(ran.back(), "later");

    // Inside a presented cover's page, a shallow handler wins over deeper ones.
    zub_pieces::nav::NavLayer layer;
    *layer.layer = 1;
    layer.depth = 1;
    zub_reactive::Scope page = scope.enter([] { return zub_reactive::Scope::child(); });
    page.provide(layer);
    page.enter([&] { zub_pieces::nav::install_back_handler(a, true, handler("cover page")); });
    zub_core::nav::system_back();
    EXPECT_EQ(ran.back(), "cover page");
    // Once the cover shows nothing, the handler sinks beneath.
    *layer.layer = 0;
    zub_core::nav::system_back();
    EXPECT_EQ(ran.back(), "later");
}

TEST_F(InputOps, AHandlerOfAnInactivePageNeverWinsNorArmsTheGesture)
{
    auto shown = scope.enter([] { return zub_reactive::Signal<bool>::create(false); });
    int backs = 0;
    zub_pieces::nav::with_page_active([shown] { return shown.get(); },
                                      [&] { build(Tile().on_system_back(true, [&] { ++backs; })); });
    EXPECT_FALSE(kit->system_back());
    zub_core::nav::system_back();
    EXPECT_EQ(backs, 0);
    shown.set(true);
    flush();
    EXPECT_TRUE(kit->system_back());
    zub_core::nav::system_back();
    EXPECT_EQ(backs, 1);
    // Unregistered with its scope.
    scope.dispose();
    scope = zub_reactive::Scope::child();
    EXPECT_FALSE(kit->system_back());
}

TEST_F(InputOps, GoingBackAsksTheNavigationLevelsBeforeTheBackHandlers)
{
    EXPECT_FALSE(zub_pieces::nav::nav_back());
    int handled = 0;
    build(Tile().on_system_back(true, [&] { ++handled; }));
    auto depth = std::make_shared<int>(1);
    zub_core::nav::NavController level;
    level.back = [depth] {
        if (*depth == 0)
            return false;
        --*depth;
        return true;
    };
    zub_core::nav::register_nav(level);
    EXPECT_TRUE(zub_pieces::nav::nav_back()); // the level pops
    EXPECT_EQ(handled, 0);
    EXPECT_TRUE(zub_pieces::nav::nav_back()); // at its root: the handler runs
    EXPECT_EQ(handled, 1);
    bool proceeded = false;
    zub_pieces::nav::BackRequest([&] { proceeded = true; }).proceed();
    EXPECT_TRUE(proceeded);
}

} // namespace

// Input steps against the recording toolkit: what each queues for the node,
// and the failures that tell a client to wait or to fix its step.

#include "script_support.hpp"

#include <zub_core/system/system.hpp>
#include <zub_spec/keys.hpp>

using namespace script_support;
namespace ev = zub_spec::events;
using zub_spec::Event;
using zub_spec::Phase;

namespace {

class InputSteps : public ::testing::Test {
protected:
    ScriptTree ui;
    Reply run(std::string_view json) { return zub_script::step(step_of(json)); }
    std::vector<Event> events_of(const std::string& id) const
    {
        std::vector<Event> out;
        for (const auto& [who, e] : ui.events)
            if (who == id)
                out.push_back(e);
        return out;
    }
};

TEST_F(InputSteps, TapPressesAtTheCentreOrThePointAsOftenAsAsked)
{
    ui.button("ok", { 10, 10, 100, 40 });
    struct Case {
        const char* json;
        std::vector<Event> queued;
    };
    const Case cases[] = {
        { R"({"op":"tap","id":"ok"})", { ev::Pressed {}, ev::Tap { 50, 20 } } },
        { R"({"op":"tap","id":"ok","repeat":0})", { ev::Pressed {}, ev::Tap { 50, 20 } } },
        { R"({"op":"tap","id":"ok","at":[3,4]})", { ev::Pressed {}, ev::Tap { 3, 4 } } },
        { R"({"op":"tap","id":"ok","repeat":3})",
          { ev::Pressed {}, ev::Tap { 50, 20 }, ev::Pressed {}, ev::Tap { 50, 20 }, ev::Pressed {}, ev::Tap { 50, 20 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        ui.events.clear();
        Reply reply = run(c.json);
        EXPECT_TRUE(reply.ok) << reply.error.value_or("");
        EXPECT_EQ(events_of("ok"), c.queued);
    }
}

TEST_F(InputSteps, TapRefusesWhatAPersonCouldNotPressYet)
{
    ui.button("off", { 10, 10, 100, 40 }, false);
    ui.button("flat", { 10, 60, 0, 40 });
    struct Case {
        const char* json;
        const char* error;
        bool retryable;
    };
    const Case cases[] = {
        { R"({"op":"tap","id":"off"})", R"("off" is disabled)", true },
        { R"({"op":"tap","id":"flat"})", R"("flat" has no visible frame)", true },
        { R"({"op":"tap","id":"no\"pe"})", R"(no element "no\"pe")", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Reply reply = run(c.json);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.error, c.error);
        EXPECT_EQ(reply.retryable, c.retryable);
    }
    EXPECT_TRUE(ui.events.empty());

    Reply skipped = run(R"({"op":"tap","id":"nope","if_present":true})");
    EXPECT_TRUE(skipped.ok);
    EXPECT_TRUE(ui.events.empty());

    ui.kit->set_ui_idle(false);
    Reply settling = run(R"({"op":"tap","id":"off"})");
    EXPECT_EQ(settling.error, "ui transitions still settling");
    EXPECT_TRUE(settling.retryable);
}

TEST_F(InputSteps, TapHoldsTheNamedModifiersWhileItsEventsAreHandled)
{
    RNode node = ui.button("ok");
    std::vector<zub_spec::Modifiers> seen;
    zub_core::tree::with_tree([&](TreeOps& t) {
        t.on_event(node, zub_core::tree::EventHandler([&](const Event& e) {
            if (e.is<ev::Tap>())
                seen.push_back(zub_core::modifiers());
        }));
    });
    EXPECT_TRUE(run(R"({"op":"tap","id":"ok","modifiers":["CMD","shift","fn"]})").ok);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (zub_spec::Modifiers { true, true, false }));
    EXPECT_EQ(zub_core::modifiers(), zub_spec::Modifiers {});
}

TEST_F(InputSteps, KeySendsTypedTextOnlyToTextTargetsWithoutCommandKeys)
{
    RNode field = ui.field("name");
    zub_spec::keys::mark(field.id());
    zub_spec::keys::mark_text(field.id());
    ui.button("ok");
    struct Case {
        const char* json;
        const char* target;
        zub_spec::KeyEvent key;
    };
    auto plain = [](std::string key, std::uint8_t bits) {
        zub_spec::KeyEvent k;
        k.key = std::move(key);
        k.modifiers = bits;
        return k;
    };
    const Case cases[] = {
        { R"({"op":"key","key":"a","id":"name"})", "name", zub_spec::KeyEvent::typed_text("a", 0) },
        { R"({"op":"key","key":"A","id":"name","modifiers":["shift"]})", "name", zub_spec::KeyEvent::typed_text("A", 1) },
        { R"({"op":"key","key":"a","id":"name","modifiers":["cmd"]})", "name", plain("a", 2) },
        { R"({"op":"key","key":"Enter","id":"name"})", "name", plain("Enter", 0) },
        { R"({"op":"key","key":"F12","id":"name"})", "name", plain("F12", 0) },
        { R"({"op":"key","key":"x","id":"name","modifiers":["Control"]})", "name", plain("x", 8) },
        { R"({"op":"key","key":"x","id":"name","modifiers":["ctrl","alt"]})", "name", plain("x", 6) },
        { R"({"op":"key","key":"a","id":"ok"})", "ok", plain("a", 0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        ui.events.clear();
        EXPECT_TRUE(run(c.json).ok);
        EXPECT_EQ(events_of(c.target), (std::vector<Event> { ev::KeyInput { c.key } }));
    }
    Reply unfocused = run(R"({"op":"key","key":"a"})");
    EXPECT_EQ(unfocused.error, "nothing has focus — name an `id`, or `focus:` a piece first");
    EXPECT_TRUE(unfocused.retryable);
}

TEST_F(InputSteps, InputTypesTheTextAndTheFieldReportsIt)
{
    ui.field("name");
    EXPECT_TRUE(run(R"({"op":"input","id":"name","text":"Ada"})").ok);
    EXPECT_EQ(events_of("name").back(), Event(ev::TextChanged { "Ada" }));
    EXPECT_TRUE(run(R"({"op":"assert_text","id":"name","text":"Ada"})").ok);
    Reply missing = run(R"({"op":"input","id":"gone","text":"x"})");
    EXPECT_EQ(missing.error, R"(no element "gone")");
}

TEST_F(InputSteps, GesturesQueueTheirPhasesAndSteps)
{
    ui.button("pad", { 0, 0, 100, 40 });
    struct Case {
        const char* json;
        std::vector<Event> queued;
    };
    const Case cases[] = {
        { R"({"op":"drag","id":"pad","from":[0,0],"to":[100,40]})",
          { ev::Drag { 0, 0, 0, 0, Phase::Began }, ev::Drag { 25, 10, 25, 10, Phase::Changed },
            ev::Drag { 50, 20, 50, 20, Phase::Changed }, ev::Drag { 75, 30, 75, 30, Phase::Changed },
            ev::Drag { 100, 40, 100, 40, Phase::Changed }, ev::Drag { 100, 40, 100, 40, Phase::Ended } } },
        { R"({"op":"pan","id":"pad","by":[100,0],"steps":4})",
          { ev::ScrollWheel { 0, 0, 50, 20, Phase::Began }, ev::ScrollWheel { 25, 0, 50, 20, Phase::Changed },
            ev::ScrollWheel { 25, 0, 50, 20, Phase::Changed }, ev::ScrollWheel { 25, 0, 50, 20, Phase::Changed },
            ev::ScrollWheel { 25, 0, 50, 20, Phase::Changed }, ev::ScrollWheel { 0, 0, 50, 20, Phase::Ended } } },
        { R"({"op":"pinch","id":"pad","scale":2,"steps":2})",
          { ev::Pinch { 1, 50, 20, Phase::Began }, ev::Pinch { 1.5, 50, 20, Phase::Changed },
            ev::Pinch { 2, 50, 20, Phase::Changed }, ev::Pinch { 2, 50, 20, Phase::Ended } } },
        { R"({"op":"rotate","id":"pad","rotation":1,"steps":0})",
          { ev::Rotate { 0, 50, 20, Phase::Began }, ev::Rotate { 1, 50, 20, Phase::Changed },
            ev::Rotate { 1, 50, 20, Phase::Ended } } },
        { R"({"op":"hover","id":"pad","leave":true})", { ev::Hover { 50, 20, Phase::Ended } } },
        { R"({"op":"set_value","id":"pad","value":0.25})", { ev::ValueChanged { 0.25 }, ev::ValueCommitted { 0.25 } } },
        { R"({"op":"toggle","id":"pad"})", { ev::Toggled { true } } },
        { R"({"op":"toggle","id":"pad","value":false})", { ev::Toggled { false } } },
        { R"({"op":"activate","id":"pad","index":2})", { ev::Activated { 2 } } },
        { R"({"op":"submit","id":"pad"})", { ev::Submitted {} } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        ui.events.clear();
        EXPECT_TRUE(run(c.json).ok);
        EXPECT_EQ(events_of("pad"), c.queued);
    }
}

TEST_F(InputSteps, SelectChecksThePickersRangeAndFocusWaitsForTheToolkit)
{
    zub_spec::props::PickerProps picker;
    picker.titles = { "a", "b", "c" };
    ui.add("zub.picker", picker, "size", { 10, 10, 100, 30 });
    EXPECT_TRUE(run(R"({"op":"select","id":"size","index":2})").ok);
    EXPECT_EQ(events_of("size"), (std::vector<Event> { ev::Selected { 2 } }));
    for (const char* json : { R"({"op":"select","id":"size","index":3})", R"({"op":"select","id":"size","index":-1})" }) {
        SCOPED_TRACE(json);
        Reply reply = run(json);
        EXPECT_FALSE(reply.retryable);
        EXPECT_NE(reply.error.value_or("").find(R"(select "size": index )"), std::string::npos);
        EXPECT_NE(reply.error.value_or("").find("is out of range for 3 options"), std::string::npos);
    }
    EXPECT_TRUE(run(R"({"op":"select","id":"gone","index":0,"if_present":true})").ok);

    // The recording toolkit never reports focus: ten waits, then the request stands.
    ui.field("name");
    for (int i = 0; i < 10; ++i) {
        Reply waiting = run(R"({"op":"focus","id":"name"})");
        ASSERT_FALSE(waiting.ok) << i;
        EXPECT_EQ(waiting.error, R"("name": waiting for the toolkit to report focused=true)");
        EXPECT_TRUE(waiting.retryable);
    }
    EXPECT_TRUE(run(R"({"op":"focus","id":"name"})").ok);
    EXPECT_FALSE(run(R"({"op":"focus","id":"name"})").ok);
}

} // namespace

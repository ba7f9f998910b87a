// The element-hiding script run in a bare JavaScript context over a small
// stand-in for the page: its messages, timers and observer are the test's to
// look at and to fire, so nothing here waits on a clock.

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>

#include <velto_adblock/adblock.hpp>

namespace velto_adblock {
namespace {

// What the page offers the script: a document of two elements, a message
// channel whose answers the test gives, timers that run when the test says.
constexpr const char* PAGE = R"JS(
var window = globalThis;
var sent = [], answers = [], timers = [], observers = [], loaded = [], sheets = [];
function element(id, classes, inside) {
  return { nodeType: 1, id: id, classList: classes, querySelectorAll: function () { return inside || []; } };
}
var child = element('promo', ['ad', 'box']);
var root = element('', ['page'], [child]);
var head = { appendChild: function (node) { sheets.push(node); node.isConnected = true; } };
var location = { href: 'https://site.example/a' };
var document = {
  readyState: 'loading', documentElement: root, head: head,
  addEventListener: function (type, f) { if (type === 'DOMContentLoaded') loaded.push(f); },
  createElement: function () {
    var s = { isConnected: false, text: '', setAttribute: function () {} };
    s.appendChild = function (t) { s.text += t.data; };
    return s;
  },
  createTextNode: function (data) { return { data: data }; }
};
function setTimeout(f) { timers.push(f); return timers.length; }
function clearTimeout(id) { timers[id - 1] = null; }
function runTimers() {
  var due = timers; timers = [];
  due.forEach(function (f) { if (f) f(); });
}
function MutationObserver(callback) {
  var o = { callback: callback, observing: false };
  this.observe = function () { o.observing = true; };
  this.disconnect = function () { o.observing = false; };
  observers.push(o);
}
// Records come only while observed, as the engine gives them.
function mutate(records) { observers.forEach(function (o) { if (o.observing) o.callback(records); }); }
function zubMessage(channel, text) {
  sent.push(JSON.parse(text));
  return { then: function (ok, failed) { answers.push({ ok: ok, failed: failed }); } };
}
function answer(i, reply) { answers[i].ok(reply); }
function refuse(i) { answers[i].failed(new Error('gone')); }
function watching() { return observers.some(function (o) { return o.observing; }); }
function kinds() { return JSON.stringify(sent.map(function (m) { return m.type; })); }
)JS";

// A transport whose answers come apart, through the script's own apply.
constexpr const char* UNANSWERED = R"JS(
zubMessage = undefined;
var webkit = { messageHandlers: { zubAdblock: { postMessage: function (text) { sent.push(JSON.parse(text)); } } } };
)JS";

class PageScript : public ::testing::Test {
protected:
    void SetUp() override { start(""); }
    void TearDown() override
    {
        if (m_context)
            g_object_unref(m_context);
        m_context = nullptr;
    }

    // A fresh page: the stand-in, then `before`, then the script.
    void start(const std::string& before)
    {
        TearDown();
        m_context = jsc_context_new();
        run(PAGE);
        run(before);
        run(std::string(element_hiding_script()));
    }

    // The value of an expression as JSON; an exception fails the test.
    std::string run(const std::string& code)
    {
        JSCValue* value = jsc_context_evaluate(m_context, code.c_str(), static_cast<gssize>(code.size()));
        if (JSCException* e = jsc_context_get_exception(m_context)) {
            ADD_FAILURE() << jsc_exception_get_message(e) << " in: " << code.substr(0, 80);
            jsc_context_clear_exception(m_context);
        }
        char* json = jsc_value_to_json(value, 0);
        std::string out = json ? json : "undefined";
        g_free(json);
        g_object_unref(value);
        return out;
    }

private:
    JSCContext* m_context = nullptr;
};

constexpr const char* ONLY_THE_QUESTION = R"("[\"page\"]")";
constexpr const char* A_REPORT = R"("[\"page\",\"ids\"]")";

// Watched from the first answer on, the page's names present by then and
// those added later go out in one batch, each name once.
TEST_F(PageScript, AsksForThePageThenWatchesItFromTheAnswerOn)
{
    EXPECT_EQ(run("kinds()"), ONLY_THE_QUESTION);
    EXPECT_EQ(run("sent[0].url"), R"("https://site.example/a")");
    EXPECT_EQ(run("watching()"), "false") << "not before the answer";
    run("answer(0, JSON.stringify({ generichide: false, hide: ['.top'] }))");
    EXPECT_EQ(run("watching()"), "true");
    run("loaded.forEach(function (f) { f(); })");
    run("mutate([{ type: 'attributes', target: element('late', ['ad']) }])");
    run("runTimers()");
    EXPECT_EQ(run("kinds()"), A_REPORT);
    EXPECT_EQ(run("sent[1].classes"), R"(["page","ad","box"])");
    EXPECT_EQ(run("sent[1].ids"), R"(["promo","late"])");
    EXPECT_EQ(run("sheets.length === 1 && sheets[0].text"), R"(".top{display:none!important}\n")");
}

// Told generichide, the script hides what it was given and watches no more:
// told in the first answer it never starts; told later it stops, its queued
// names unsent.
TEST_F(PageScript, GenerichideEndsTheWatchAndTheReports)
{
    struct Case {
        const char* name;
        const char* before; // run before the script
        const char* until; // what happens on the page before generichide
        const char* told;
    };
    const Case cases[] = {
        { "in the first answer", "", "", "answer(0, JSON.stringify({ generichide: true, hide: ['.only-here'] }))" },
        { "apart, with names queued", UNANSWERED, "loaded.forEach(function (f) { f(); })",
          "__zubAdblock.apply({ generichide: true, hide: ['.only-here'] })" },
        { "after an answer, with a mutation queued", "",
          "answer(0, 'null'); mutate([{ type: 'childList', addedNodes: [element('n', ['x'])] }])",
          "__zubAdblock.apply({ generichide: true, hide: ['.only-here'] })" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.before);
        run(c.until);
        run(c.told);
        EXPECT_EQ(run("watching()"), "false");
        // Whatever the page does next is neither noted nor reported.
        run("loaded.forEach(function (f) { f(); })");
        run("observers.forEach(function (o) { o.callback([{ type: 'attributes', target: element('late', ['ad']) }]); "
            "})");
        run("runTimers(); runTimers()");
        EXPECT_EQ(run("kinds()"), ONLY_THE_QUESTION);
        EXPECT_EQ(run("sheets.length === 1 && sheets[0].text"), R"(".only-here{display:none!important}\n")")
            << "the site's own selectors still apply";
    }
}

// A transport that answers apart: the page is watched at once.
TEST_F(PageScript, WithoutAnAnswerToWaitForThePageIsWatchedAtOnce)
{
    start(UNANSWERED);
    EXPECT_EQ(run("watching()"), "true");
    run("runTimers()");
    EXPECT_EQ(run("kinds()"), A_REPORT);
    EXPECT_EQ(run("sent[1].classes"), R"(["page","ad","box"])");
}

// The answer for a page where nothing can be hidden is the same generichide.
TEST_F(PageScript, AnAnswerOfNothingToHideLeavesThePageUnwatched)
{
    run(R"(answer(0, '{"generichide":true,"hide":[]}'))");
    EXPECT_EQ(run("observers.length"), "0");
    run("loaded.forEach(function (f) { f(); }); runTimers()");
    EXPECT_EQ(run("kinds()"), ONLY_THE_QUESTION);
    EXPECT_EQ(run("sheets.length"), "0") << "no empty style element";
}

// No answer, an answer without generichide, one the script cannot read, or a
// refused question: the page is watched and reported on.
TEST_F(PageScript, AnyOtherAnswerStartsTheWatch)
{
    for (const char* reply : { "answer(0, null)", "answer(0, '{\"hide\":[]}')", "answer(0, '{\"generichide\":false}')",
                               "answer(0, '{\"generichide\":\"true\"}')", "answer(0, 'not json')", "refuse(0)" }) {
        SCOPED_TRACE(reply);
        start("");
        run(reply);
        EXPECT_EQ(run("watching()"), "true");
        run("runTimers()");
        EXPECT_EQ(run("kinds()"), A_REPORT);
    }
}

} // namespace
} // namespace velto_adblock

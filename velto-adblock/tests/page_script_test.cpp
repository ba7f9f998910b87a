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
  return { then: function (ok) { answers.push(ok); } };
}
function answer(i, reply) { answers[i](reply); }
function kinds() { return JSON.stringify(sent.map(function (m) { return m.type; })); }
)JS";

class PageScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_context = jsc_context_new();
        run(PAGE);
        run(std::string(element_hiding_script()));
    }
    void TearDown() override { g_object_unref(m_context); }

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

TEST_F(PageScript, AsksForThePageAndReportsItsNamesInOneBatch)
{
    EXPECT_EQ(run("kinds()"), R"("[\"page\"]")");
    EXPECT_EQ(run("sent[0].url"), R"("https://site.example/a")");
    EXPECT_EQ(run("observers.length === 1 && observers[0].observing"), "true");
    run("answer(0, JSON.stringify({ generichide: false, hide: ['.top'] }))");
    run("loaded.forEach(function (f) { f(); })");
    run("mutate([{ type: 'attributes', target: element('late', ['ad']) }])");
    run("runTimers()");
    EXPECT_EQ(run("kinds()"), R"("[\"page\",\"ids\"]")");
    EXPECT_EQ(run("sent[1].classes"), R"(["page","ad","box"])") << "each name once";
    EXPECT_EQ(run("sent[1].ids"), R"(["promo","late"])");
    EXPECT_EQ(run("sheets.length === 1 && sheets[0].text"), R"(".top{display:none!important}\n")");
    EXPECT_EQ(run("observers[0].observing"), "true") << "the page is still watched";
}

// Told generichide, the script hides what it was given and stops watching:
// whether the answer comes before the page's names are noted, or after they
// are noted and before their batch is sent.
TEST_F(PageScript, GenerichideStopsTheWatchAndTheReports)
{
    struct Case {
        const char* name;
        const char* before; // what happens on the page before the answer
    };
    const Case cases[] = {
        { "answered at once", "" },
        { "answered with names queued", "loaded.forEach(function (f) { f(); })" },
        { "answered after a mutation", "mutate([{ type: 'childList', addedNodes: [element('n', ['x'])] }])" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        run(c.before);
        run("answer(0, JSON.stringify({ generichide: true, hide: ['.only-here'] }))");
        EXPECT_EQ(run("observers[0].observing"), "false");
        // Whatever the page does next is neither noted nor reported.
        run("loaded.forEach(function (f) { f(); })");
        run("observers[0].callback([{ type: 'attributes', target: element('late', ['ad']) }])");
        run("runTimers(); runTimers()");
        EXPECT_EQ(run("kinds()"), R"("[\"page\"]")");
        EXPECT_EQ(run("sheets.length === 1 && sheets[0].text"), R"(".only-here{display:none!important}\n")")
            << "the site's own selectors still apply";
    }
}

// The answer for a page where nothing can be hidden is the same generichide.
TEST_F(PageScript, AnAnswerOfNothingToHideStopsTheWatch)
{
    run(R"(answer(0, '{"generichide":true,"hide":[]}'))");
    EXPECT_EQ(run("observers[0].observing"), "false");
    run("loaded.forEach(function (f) { f(); }); runTimers()");
    EXPECT_EQ(run("kinds()"), R"("[\"page\"]")");
    EXPECT_EQ(run("sheets.length"), "0") << "no empty style element";
}

// No answer, an answer without generichide, or one the script cannot read
// leaves the watch on.
TEST_F(PageScript, AnyOtherAnswerKeepsWatching)
{
    for (const char* reply :
         { "null", "'{\"hide\":[]}'", "'{\"generichide\":false}'", "'{\"generichide\":\"true\"}'", "'not json'" }) {
        SCOPED_TRACE(reply);
        TearDown();
        SetUp();
        run(std::string("answer(0, ") + reply + ")");
        EXPECT_EQ(run("observers[0].observing"), "true");
        run("loaded.forEach(function (f) { f(); }); runTimers()");
        EXPECT_EQ(run("kinds()"), R"("[\"page\",\"ids\"]")");
    }
}

} // namespace
} // namespace velto_adblock

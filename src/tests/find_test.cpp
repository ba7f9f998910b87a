// Find in page: the commands, the answer parser, and the finder script run
// by Node against a small document of our own.

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <zub_base/files.hpp>
#include <zubapp/chrome.hpp>

namespace {

TEST(FindCommands, EachIsTheFinderAndOneCall)
{
    std::string search = zubapp::scripts::find("say \"hi\"\\\n");
    EXPECT_TRUE(search.starts_with("(window.__veltoFind=window.__veltoFind||"));
    EXPECT_TRUE(search.ends_with(".search(\"say \\\"hi\\\"\\\\\\n\")")) << search.substr(search.size() - 40);
    EXPECT_TRUE(zubapp::scripts::find_next().ends_with(".next()"));
    EXPECT_TRUE(zubapp::scripts::find_previous().ends_with(".previous()"));
    EXPECT_TRUE(zubapp::scripts::find_clear().ends_with(".clear()"));
    EXPECT_TRUE(zubapp::scripts::find("\xff\xfe").ends_with(".search(\"\")")) << "text that cannot be written searches nothing";
}

TEST(FindCommands, AnswersAreParsedStrictly)
{
    using M = std::pair<std::uint32_t, std::uint32_t>;
    struct Case {
        const char* json;
        M matches;
    };
    const Case cases[] = {
        { R"({"current":1,"total":2})", { 1, 2 } }, { R"({"current":3})", { 3, 0 } },  { R"({"current":-1,"total":4})", { 0, 4 } },
        { R"({"current":1.5,"total":"2"})", { 0, 0 } }, { "not json", { 0, 0 } },     { "[1,2]", { 0, 0 } },
        { R"({"current":99999999999,"total":1})", { 4294967295u, 1 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(zubapp::scripts::parse_matches(c.json), c.matches) << c.json;
}

// Just enough of a document for the finder: elements, text, fragments, classes.
constexpr std::string_view DOM = R"js(
class N { constructor(type, name) { this.nodeType = type; this.nodeName = name; this.childNodes = []; this.parentNode = null; this.cls = new Set(); }
  get firstChild() { return this.childNodes[0] || null; }
  get nextSibling() { const p = this.parentNode; if (!p) return null; return p.childNodes[p.childNodes.indexOf(this) + 1] || null; }
  get isConnected() { let n = this; while (n.parentNode) n = n.parentNode; return n === document.documentElement; }
  get textContent() { return this.nodeType === 3 ? this.nodeValue : this.childNodes.map(c => c.textContent).join(''); }
  set textContent(t) { this.childNodes = []; this.appendChild(document.createTextNode(t)); }
  set className(c) { this.cls = new Set(c.split(' ')); }
  get classList() { const s = this.cls; return { add: c => s.add(c), remove: c => s.delete(c) }; }
  appendChild(c) { return this.insert(c, this.childNodes.length); }
  insert(c, at) { const list = c.nodeType === 11 ? c.childNodes.splice(0) : [c]; for (const x of list) { x.parentNode = this; } this.childNodes.splice(at, 0, ...list); return c; }
  replaceChild(c, old) { const at = this.childNodes.indexOf(old); this.childNodes.splice(at, 1); old.parentNode = null; this.insert(c, at); return old; }
  normalize() { const out = []; for (const c of this.childNodes) { if (c.nodeType === 3 && out.length && out[out.length - 1].nodeType === 3) out[out.length - 1].nodeValue += c.nodeValue; else if (!(c.nodeType === 3 && c.nodeValue === '')) out.push(c); } this.childNodes = out; }
  scrollIntoView(o) { scrolled.push(o.block + '/' + o.inline); }
}
const scrolled = [];
const document = {
  createElement: n => new N(1, n.toUpperCase()),
  createTextNode: t => { const n = new N(3, '#text'); n.nodeValue = t; return n; },
  createDocumentFragment: () => new N(11, '#fragment'),
};
document.documentElement = document.createElement('html');
document.head = document.documentElement.appendChild(document.createElement('head'));
document.body = document.documentElement.appendChild(document.createElement('body'));
const window = {};
function el(name, ...kids) { const e = document.createElement(name); for (const k of kids) e.appendChild(typeof k === 'string' ? document.createTextNode(k) : k); return e; }
function marks(n = document.body, out = []) { for (const c of n.childNodes) { if (c.nodeName === 'MARK') out.push(c.textContent + (c.cls.has('current') ? '*' : '')); else marks(c, out); } return out; }
)js";

// Runs the cases in Node; each case builds a body, runs commands and reports.
nlohmann::json run_in_node(const std::string& cases)
{
    auto dir = zub_base::private_temp_dir();
    EXPECT_TRUE(dir.is_ok());
    auto path = dir.value() / "find_test.js";
    {
        std::ofstream out(path);
        out << DOM << "\nconst cmd = " << nlohmann::json({ { "search", "" } }).dump() << ";\n"
            << "const find = t => eval(" << nlohmann::json(zubapp::scripts::find("\x01")).dump() << ".replace('\"\\\\u0001\"', JSON.stringify(t)));\n"
            << "const next = () => eval(" << nlohmann::json(zubapp::scripts::find_next()).dump() << ");\n"
            << "const previous = () => eval(" << nlohmann::json(zubapp::scripts::find_previous()).dump() << ");\n"
            << "const clear = () => eval(" << nlohmann::json(zubapp::scripts::find_clear()).dump() << ");\n"
            << "const results = [];\n"
            << cases << "\nconsole.log(JSON.stringify(results));\n";
    }
    std::string command = "node " + path.string() + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    int status = pipe ? ::pclose(pipe) : -1;
    EXPECT_EQ(status, 0) << output;
    std::filesystem::remove(path);
    auto parsed = nlohmann::json::parse(output, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << output;
    return parsed;
}

TEST(Finder, MarksMatchesAndStepsThroughThem)
{
    auto r = run_in_node(R"js(
document.body.appendChild(el('p', 'xAbyaB'));
results.push([find('ab'), marks()]);
results.push([next(), marks()]);
results.push([next(), marks()]);
results.push([previous(), previous()]);
results.push([clear(), marks(), document.body.textContent, document.body.childNodes[0].childNodes.length]);
document.body.childNodes = [];
document.body.appendChild(el('p', 'aaaa'));
results.push([find('aa'), marks()]);
document.body.childNodes = [];
document.body.appendChild(el('p', 'x'.repeat(0) + 'ab '.repeat(1500)));
results.push([find('AB'), marks().length]);
document.body.childNodes = [];
document.body.appendChild(el('div', el('script', 'ab'), el('style', 'ab'), el('noscript', 'ab'), el('textarea', 'ab'), el('span', 'hidden ab')));
results.push([find('ab'), marks()]);
results.push([find(''), marks()]);
results.push([scrolled[0], document.head.childNodes.length]);
)js");
    ASSERT_TRUE(r.is_array());
    ASSERT_EQ(r.size(), 10u);
    auto matches = [](const nlohmann::json& answer) { return zubapp::scripts::parse_matches(answer.get<std::string>()); };
    using M = std::pair<std::uint32_t, std::uint32_t>;
    EXPECT_EQ(matches(r[0][0]), (M { 1, 2 })) << "\"ab\" in \"xAbyaB\": 1 of 2";
    EXPECT_EQ(r[0][1], nlohmann::json({ "Ab*", "aB" })) << "the page's own text is marked, ignoring case";
    EXPECT_EQ(matches(r[1][0]), (M { 2, 2 }));
    EXPECT_EQ(matches(r[2][0]), (M { 1, 2 })) << "next on the last wraps to the first";
    EXPECT_EQ(matches(r[3][1]), (M { 1, 2 }));
    EXPECT_EQ(matches(r[3][0]), (M { 2, 2 })) << "previous on the first goes to the last";
    EXPECT_EQ(matches(r[4][0]), (M { 0, 0 }));
    EXPECT_EQ(r[4][1], nlohmann::json::array());
    EXPECT_EQ(r[4][2], "xAbyaB");
    EXPECT_EQ(r[4][3], 1) << "clearing merges the text again";
    EXPECT_EQ(matches(r[5][0]), (M { 1, 2 })) << "\"aa\" in \"aaaa\" does not overlap";
    EXPECT_EQ(matches(r[6][0]), (M { 1, 1000 }));
    EXPECT_EQ(r[6][1], 1000) << "no mark after the 1000th";
    EXPECT_EQ(matches(r[7][0]), (M { 1, 1 }));
    EXPECT_EQ(r[7][1], nlohmann::json({ "ab*" })) << "script, style, noscript and text areas are never searched";
    EXPECT_EQ(matches(r[8][0]), (M { 0, 0 }));
    EXPECT_EQ(r[8][1], nlohmann::json::array());
    EXPECT_EQ(r[9][0], "center/nearest");
    EXPECT_EQ(r[9][1], 1) << "one style element, added once";
}

} // namespace

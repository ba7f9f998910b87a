// Scripts in YAML: every error text out of the input that causes it, the
// short forms, the core schema's scalars, options and extra keys kept, and
// the writer's layout byte for byte.

#include <gtest/gtest.h>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <zub_script_protocol/request.hpp>
#include <zub_script_protocol/script.hpp>

using namespace zub_script_protocol;
using namespace zub_script_protocol::format;

namespace {

Script read_ok(std::string_view text)
{
    auto script = Script::from_yaml(text);
    EXPECT_TRUE(script.is_ok()) << text << "\n→ " << (script.is_error() ? script.error().message : "");
    return script.is_ok() ? script.value() : Script {};
}

// "b: &b [*a, *a, …]": ten of the previous level.
std::string alias_line(char name, char previous)
{
    std::string line = std::string(1, name) + ": &" + name + " [";
    for (int i = 0; i < 10; ++i)
        line += std::string(i ? ", *" : "*") + previous;
    return line + "]\n";
}

nlohmann::json fields_of(const ScriptStep& s) { return nlohmann::json::parse(s.to_value().text); }

TEST(ScriptFormat, EveryReadingErrorComesOutOfTheInputThatCausesIt)
{
    struct Case {
        const char* why;
        const char* yaml;
        const char* error; // the whole message
    };
    const Case cases[] = {
        { "a sequence", "- tap: {id: a}\n", "script must be a mapping" },
        { "a string", "hello\n", "script must be a mapping" },
        { "an empty document", "", "script must be a mapping" },
        { "a number as policy", "flow: []\non_failure: 3\n", "on_failure must be stop or continue" },
        { "an unknown policy", "flow: []\non_failure: halt\n", "on_failure must be stop or continue" },
        { "a policy mapping with a value", "flow: []\non_failure: {stop: 1}\n", "on_failure must be stop or continue" },
        { "no flow", "steps: []\n", "script has no `flow:` sequence" },
        { "a flow mapping", "flow: {tap: {id: a}}\n", "script has no `flow:` sequence" },
        { "two keys in one entry", "flow:\n- tap: {id: a}\n  undo: null\n",
          "flow step 1: entries must be single-key mappings" },
        { "a bare operation name", "flow:\n- undo: null\n- redo\n", "flow step 2: entries must be single-key mappings" },
        { "a negative pause", "flow:\n- pause: -1\n",
          "flow step 1: pause: duration must be finite, non-negative and representable" },
        { "a pause beyond 2^64 seconds", "flow:\n- pause: 2e19\n",
          "flow step 1: pause: duration must be finite, non-negative and representable" },
        { "a negative exit wait", "flow:\n- expect_exit: {within: -0.5}\n",
          "flow step 1: expect_exit: duration must be finite, non-negative and representable" },
        { "resize with another word", "flow:\n- resize: full\n", "flow step 1: step resize: unsupported params \"full\"" },
        { "a number for a tap", "flow:\n- tap: 3\n", "flow step 1: step tap: unsupported params 3" },
        { "a list for an undo", "flow:\n- undo: [1, 2]\n", "flow step 1: step undo: unsupported params [1,2]" },
        { "params naming op", "flow:\n- tap: {op: undo, id: a}\n", "flow step 1: step tap: params cannot override `op`" },
        { "NaN in a step", "flow:\n- set_value: {id: a, value: .nan}\n", "script contains a non-finite number" },
        { "infinity in an extra key", "flow: []\nnotes: {limit: -.inf}\n", "script contains a non-finite number" },
        { "infinity in a key", "flow: []\n.inf: 1\n", "script contains a non-finite number" },
        { "infinity tagged", "flow: []\nx: !!float .Inf\n", "script contains a non-finite number" },
        { "expect_exit before another step", "flow:\n- expect_exit: null\n- undo: null\n",
          "expect_exit must be the last step" },
        { "two expect_exit steps", "flow:\n- expect_exit: null\n- expect_exit: null\n",
          "expect_exit must be the last step" },
        { "skip_on as one string", "flow:\n- tap: {id: a, skip_on: gtk}\n",
          "flow step 1: skip_on must be a sequence of strings" },
        { "only_on with a number", "flow:\n- tap: {id: a, only_on: [gtk, 2]}\n",
          "flow step 1: only_on must be a sequence of strings" },
        { "animation as text", "flow:\n- tap: {id: a, animation: \"no\"}\n", "flow step 1: animation must be a boolean" },
        { "an operation the protocol lacks", "flow:\n- fly: null\n", "" },
        { "a missing field", "flow:\n- undo: null\n- tap: {}\n", "flow step 2: missing field `id`" },
        { "a duplicate key", "flow: []\nflow: []\n", "duplicate key \"flow\"" },
        { "two documents", "flow: []\n---\nflow: []\n", "script must be a single YAML document" },
        { "bytes that are not UTF-8", "flow: []\nx: \xff\n", "script is not valid UTF-8" },
    };
    for (const Case& c : cases) {
        auto script = Script::from_yaml(c.yaml);
        ASSERT_TRUE(script.is_error()) << c.why;
        if (std::string_view(c.error).empty()) // the protocol's own text, after the position
            EXPECT_EQ(script.error().message.rfind("flow step 1: unknown variant `fly`", 0), 0u)
                << c.why << ": " << script.error().message;
        else
            EXPECT_EQ(script.error().message, c.error) << c.why;
    }
}

TEST(ScriptFormat, AParseErrorIsTheYamlReadersOwnMessage)
{
    auto script = Script::from_yaml("flow: [tap\n");
    ASSERT_TRUE(script.is_error());
    EXPECT_EQ(script.error().message,
              "YAML error at line 2, column 1: did not find expected ',' or ']' "
              "(while parsing a flow sequence at line 1, column 7)");
}

// Inputs that once crashed the reader or kept it busy without end: each
// comes back as an error.
TEST(ScriptFormat, TextsThatCouldCrashOrHangTheReaderAreRefused)
{
    std::string deep_flow(100'000, '[');
    std::string deep_block;
    for (int i = 0; i < 200; ++i)
        deep_block += std::string(std::size_t(i) * 2, ' ') + "k:\n";
    // Each level is shallow, but the aliases stack them 30 levels at a time.
    std::string stacked = "a0: &a0 [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[x]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]\n";
    for (int i = 1; i < 5; ++i)
        stacked
            += fmt::format("a{0}: &a{0} [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[*a{1}]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]\n", i, i - 1);
    struct Case {
        const char* why;
        std::string yaml;
        std::string error; // a prefix of the message
    };
    const Case cases[] = {
        { "an alias inside its own anchor", "a: &a [1, *a]\nflow: []\n",
          "alias *a stands inside its own anchor's value" },
        { "an alias inside its own anchored mapping", "a: &m {b: *m}\nflow: []\n",
          "alias *m stands inside its own anchor's value" },
        { "an alias before its anchor", "a: *x\nb: &x 1\nflow: []\n", "alias *x names no anchor before it" },
        { "a document that starts with a comma", ",", "YAML error at line 1, column 1: " },
        { "a comma after a key", "flow: []\n,\n", "YAML error at line " },
        { "flow sequences nested past any script", deep_flow, "script nests deeper than 100 levels" },
        { "block mappings nested past any script", deep_block + "flow: []\n", "script nests deeper than 100 levels" },
        { "aliases stacked past any script", stacked + "flow: []\n", "script nests deeper than 100 levels" },
    };
    for (const Case& c : cases) {
        auto script = Script::from_yaml(c.yaml);
        ASSERT_TRUE(script.is_error()) << c.why;
        EXPECT_EQ(script.error().message.substr(0, c.error.size()), c.error) << c.why << ": " << script.error().message;
    }
    // Below the bound the same shapes read.
    std::string shallow = std::string(90, '[') + std::string(90, ']');
    EXPECT_TRUE(Script::from_yaml("a: " + shallow + "\nflow: []\n").is_ok());
    EXPECT_TRUE(Script::from_yaml("a: &a [1]\nb: [*a, *a]\nflow: []\n").is_ok());
}

// YAML reads U+0085, U+2028 and U+2029 as line breaks even inside quotes,
// so the writer must escape them for a text to come back unchanged.
TEST(ScriptFormat, TextsHoldingUnicodeLineBreaksComeBackUnchanged)
{
    const std::pair<const char*, const char*> cases[] = {
        { "a\\Nb",
          "\"a\xC2\x85"
          "b\"" },
        { "\\L", "\"\xE2\x80\xA8\"" },
        { "x\\Py z", "\"x\xE2\x80\xA9y z\"" },
    };
    for (const auto& [escaped, json_text] : cases) {
        Script read = read_ok(std::string("flow: []\nnote: \"") + escaped + "\"\n");
        ASSERT_EQ(read.extra.count("note"), 1u) << escaped;
        EXPECT_EQ(read.extra.at("note").text, json_text) << escaped;
        EXPECT_EQ(read_ok(read.to_yaml()), read) << escaped << " written as " << read.to_yaml();
    }
}

TEST(ScriptFormat, ShortFormsReadAsTheirSteps)
{
    Script s = read_ok("flow:\n"
                       "- pause: 2\n"
                       "- resize: auto\n"
                       "- screenshot: after-save\n"
                       "- undo:\n"
                       "- redo: null\n"
                       "- resize: {width: 400, height: 300}\n");
    ASSERT_EQ(s.flow.size(), 6u);
    EXPECT_EQ(s.flow[0].step, Step(ops::Pause { 2 }));
    EXPECT_EQ(s.flow[1].step, Step(ops::Resize { std::nullopt, std::nullopt, true }));
    EXPECT_EQ(s.flow[2].step, Step(ops::Screenshot { "after-save", std::nullopt, true }));
    EXPECT_EQ(s.flow[3].step, Step(ops::Undo {}));
    EXPECT_EQ(s.flow[4].step, Step(ops::Redo {}));
    EXPECT_EQ(s.flow[5].step, Step(ops::Resize { 400, 300, false }));
    for (const ScriptStep& step : s.flow)
        EXPECT_TRUE(step.options.empty()) << step.step.op();
    EXPECT_EQ(s.on_failure, FailurePolicy::Continue);
}

TEST(ScriptFormat, ByteOrderMarksAtTheStartAreSkipped)
{
    const std::string body = "flow:\n- undo: null\n";
    EXPECT_EQ(read_ok("\xEF\xBB\xBF" + body), read_ok(body));
    EXPECT_EQ(read_ok("\xEF\xBB\xBF\xEF\xBB\xBF" + body), read_ok(body));
}

TEST(ScriptFormat, PlainScalarsFollowTheCoreSchema)
{
    Script s = read_ok("flow:\n"
                       "- input: {id: yes, text: on}\n"
                       "- toggle: {id: 'true', value: True}\n"
                       "- select: {id: n, index: 0x10}\n"
                       "- input: {id: '0o7', text: !!str 12}\n");
    ASSERT_EQ(s.flow.size(), 4u);
    EXPECT_EQ(s.flow[0].step, Step(ops::Input { "yes", "on", std::nullopt, std::nullopt }));
    EXPECT_EQ(s.flow[1].step, Step(ops::Toggle { "true", true }));
    EXPECT_EQ(s.flow[2].step, Step(ops::Select { "n", 16, IfAbsent::Fail }));
    EXPECT_EQ(s.flow[3].step, Step(ops::Input { "0o7", "12", std::nullopt, std::nullopt }));
    // Text that would read as something else is quoted on the way out.
    std::string written = s.to_yaml();
    EXPECT_NE(written.find("    id: \"true\"\n"), std::string::npos) << written;
    EXPECT_NE(written.find("    text: \"12\"\n"), std::string::npos) << written;
    EXPECT_NE(written.find("    id: yes\n"), std::string::npos) << written;
    EXPECT_EQ(read_ok(written), s);
}

TEST(ScriptFormat, PolicyOptionsAndExtraKeysSurviveAReadAndAWrite)
{
    Script s = read_ok("author: tester\n"
                       "flow:\n"
                       "- tap: {id: save, native: true, skip_on: [gtk], animation: false, note: null}\n"
                       "- nav_back: {native: true}\n"
                       "on_failure: stop\n"
                       "zeta: {list: [1, two], nested: {deep: [{a: 1, b: [x]}]}}\n");
    EXPECT_EQ(s.on_failure, FailurePolicy::Stop);
    ASSERT_EQ(s.flow.size(), 2u);
    // On a tap, native is an option; on nav_back it is the step's own field.
    EXPECT_EQ(s.flow[0].options.count("native"), 1u);
    EXPECT_EQ(s.flow[0].options.count("skip_on"), 1u);
    EXPECT_EQ(s.flow[0].options.at("note").text, "null");
    EXPECT_EQ(s.flow[1].step, Step(ops::NavBack { true }));
    EXPECT_TRUE(s.flow[1].options.empty());
    EXPECT_EQ(s.extra.size(), 2u);
    EXPECT_EQ(fields_of(s.flow[0])["native"], true);

    std::string written = s.to_yaml();
    EXPECT_EQ(read_ok(written), s) << written;
    // Keys in sorted order at the top: author, flow, on_failure, zeta.
    auto author = written.find("author:"), flow = written.find("flow:"), policy = written.find("on_failure: stop"),
         zeta = written.find("zeta:");
    EXPECT_TRUE(author < flow && flow < policy && policy < zeta) << written;
    // An explicit null option survives; absent optional fields vanish.
    EXPECT_NE(written.find("    note: null\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("repeat"), std::string::npos) << written;
}

TEST(ScriptFormat, ContinueIsTheDefaultAndIsNotWrittenBack)
{
    for (const char* policy : { "continue", "{continue: null}" }) {
        Script s = read_ok(std::string("flow: []\non_failure: ") + policy + "\n");
        EXPECT_EQ(s.on_failure, FailurePolicy::Continue) << policy;
        EXPECT_EQ(s.to_yaml(), "flow: []\n");
    }
    EXPECT_EQ(read_ok("flow: []\non_failure: {stop: null}\n").on_failure, FailurePolicy::Stop);
}

// The layout, byte for byte: what a person writes by hand in it reads,
// and writes back unchanged.
TEST(ScriptFormat, AHandWrittenScriptWritesBackByteForByte)
{
    const std::string text = "flow:\n"
                             "- pause:\n"
                             "    secs: 0.5\n"
                             "- screenshot:\n"
                             "    in_process: true\n"
                             "    name: before\n"
                             "- resize:\n"
                             "    height: 420\n"
                             "    restore: false\n"
                             "    width: 360\n"
                             "- resize:\n"
                             "    restore: true\n"
                             "- undo: null\n"
                             "- tap:\n"
                             "    at:\n"
                             "    - 10\n"
                             "    - 2.5\n"
                             "    id: \"tab:3\"\n"
                             "    if_present: false\n"
                             "    modifiers: []\n"
                             "    skip_on:\n"
                             "    - macos\n"
                             "- input:\n"
                             "    id: address_field\n"
                             "    text: \"a \\\"quoted\\\" line\\nand # more\"\n"
                             "on_failure: stop\n";
    Script s = read_ok(text);
    ASSERT_EQ(s.flow.size(), 7u);
    EXPECT_EQ(s.to_yaml(), text);
}

TEST(ScriptFormat, TheShortFormsWriteBackInTheLongLayout)
{
    Script s = read_ok("flow:\n- pause: 2\n- screenshot: shot\n- resize: auto\n- undo:\n");
    EXPECT_EQ(s.to_yaml(), "flow:\n"
                           "- pause:\n"
                           "    secs: 2\n"
                           "- screenshot:\n"
                           "    in_process: true\n"
                           "    name: shot\n"
                           "- resize:\n"
                           "    restore: true\n"
                           "- undo: null\n");
}

TEST(ScriptFormat, StepsToYamlAndBack)
{
    std::vector<Step> steps = {
        ops::Tap { "save", IfAbsent::Fail, 1, std::nullopt, {} },
        ops::Input { "address_field", "example.com", std::nullopt, std::nullopt },
        ops::Navigate { "library/history" },
        ops::SetValue { "zoom", -1.25 },
        ops::Select { "theme_picker", 2, IfAbsent::Fail },
        ops::NavBack {},
    };
    std::string text = steps_to_yaml(steps);
    // Every step starts in the first column; its parameters are indented below it.
    EXPECT_EQ(text.rfind("flow:\n- tap:\n    id: save\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n- nav_back: null\n"), std::string::npos) << text;
    auto back = steps_from_yaml(text);
    ASSERT_TRUE(back.is_ok()) << back.error();
    EXPECT_EQ(back.value(), steps);
    EXPECT_EQ(steps_to_yaml({}), "flow: []\n");
    EXPECT_EQ(steps_from_yaml("flow: []\n").value().size(), 0u);
}

TEST(ScriptFormat, EntriesInTheProtocolFormAndTheSingleKeyForm)
{
    auto protocol = ScriptStep::from_value(JsonValue { R"({"op":"tap","id":"a","skip_on":["x"]})" });
    ASSERT_TRUE(protocol.is_ok()) << protocol.error();
    EXPECT_EQ(protocol.value().step, Step(ops::Tap { "a", IfAbsent::Fail, std::nullopt, std::nullopt, {} }));
    EXPECT_EQ(protocol.value().options.count("skip_on"), 1u);

    struct Case {
        const char* entry;
        const char* error;
    };
    const Case cases[] = {
        { R"([1])", "step must be a mapping" },
        { R"({"tap":{"id":"a"},"undo":null})", "step must be a single-key mapping" },
        { R"({"pause":"soon"})", "step pause: unsupported params \"soon\"" },
    };
    for (const Case& c : cases) {
        auto normalized = normalize_entry(JsonValue { c.entry });
        ASSERT_TRUE(normalized.is_error()) << c.entry;
        EXPECT_EQ(normalized.error(), c.error);
    }
    EXPECT_EQ(normalize_entry(JsonValue { R"({"pause":1.5})" }).value().text, R"({"op":"pause","secs":1.5})");
}

TEST(ScriptFormat, AnAliasThatExpandsBeyondReasonIsRefused)
{
    std::string text = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
    char prev = 'a';
    for (char c = 'b'; c <= 'h'; ++c) {
        text += alias_line(c, prev);
        prev = c;
    }
    text += "flow: []\n";
    auto script = Script::from_yaml(text);
    ASSERT_TRUE(script.is_error());
    EXPECT_EQ(script.error().message, "script is too large once its aliases are expanded");
}

} // namespace

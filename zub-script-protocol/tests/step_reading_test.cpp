// Reading steps and requests: required, optional and defaulted fields,
// integer ranges, unknown operations, duplicates and trailing text; and the
// value form scripts use.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include <zub_script_protocol/request.hpp>

using namespace zub_script_protocol;

namespace {

Step read_ok(std::string_view text)
{
    auto step = read_step(text);
    EXPECT_TRUE(step.is_ok()) << text << ": " << (step.is_error() ? step.error() : "");
    return step.is_ok() ? step.value() : Step(ops::WaitIdle {});
}

TEST(StepReading, EveryRuleOfTheFieldsAsATable)
{
    struct Case {
        const char* why;
        const char* json;
        // Empty: the step reads; otherwise a text the error must contain.
        const char* error;
    };
    const Case cases[] = {
        { "tap with only its id", R"({"op":"tap","id":"ok"})", "" },
        { "a required field absent is named", R"({"op":"tap"})", "missing field `id`" },
        { "a required field null", R"({"op":"tap","id":null})", "`id`" },
        { "an integer field refuses a fraction form", R"({"op":"tap","id":"a","repeat":2.0})", "`repeat`" },
        { "an integer field refuses an exponent", R"({"op":"tap","id":"a","repeat":2e0})", "`repeat`" },
        { "an unsigned field refuses a negative", R"({"op":"tap","id":"a","repeat":-1})", "`repeat`" },
        { "32-bit fields stop at 2^32 - 1", R"({"op":"tap","id":"a","repeat":4294967295})", "" },
        { "and refuse 2^32", R"({"op":"tap","id":"a","repeat":4294967296})", "`repeat`" },
        { "steps of a drag are 32-bit too", R"({"op":"drag","id":"a","from":[0,0],"to":[1,1],"steps":4294967296})",
          "`steps`" },
        { "a tolerance of 255", R"({"op":"sample_pixel","id":"a","x":0.5,"y":0.5,"color":"#000000","tolerance":255})",
          "" },
        { "a tolerance of 256", R"({"op":"sample_pixel","id":"a","x":0.5,"y":0.5,"color":"#000000","tolerance":256})",
          "`tolerance`" },
        { "a select index may be negative", R"({"op":"select","id":"a","index":-1})", "" },
        { "a signed index past 2^63 - 1", R"({"op":"select","id":"a","index":9223372036854775808})", "`index`" },
        { "64-bit unsigned fields take 2^64 - 1", R"({"op":"activate","id":"a","index":18446744073709551615})", "" },
        { "a number field takes an integer", R"({"op":"pause","secs":2})", "" },
        { "a number field refuses a text", R"({"op":"pause","secs":"2"})", "`secs`" },
        { "a pair has exactly two numbers", R"({"op":"tap","id":"a","at":[1,2,3]})", "`at`" },
        { "a pair of texts", R"({"op":"pan","id":"a","by":["1","2"]})", "`by`" },
        { "a null optional is absent", R"({"op":"toggle","id":"a","value":null})", "" },
        { "a null defaulted field is refused", R"({"op":"tap","id":"a","if_present":null})", "`if_present`" },
        { "members the operation lacks are ignored", R"({"op":"wait_idle","id":"x","whatever":[1]})", "" },
        { "a member given twice", R"({"op":"tap","id":"a","id":"b"})", "duplicate field `id`" },
        { "twice inside an argument object", R"({"op":"input","id":"a","args":{"n":1,"n":2}})",
          "duplicate field `n`" },
        { "an unknown operation lists the valid ones", R"({"op":"tapp","id":"a"})", "`tap`, `key`" },
        { "no op", R"({"id":"a"})", "missing field `op`" },
        { "an op that is not a text", R"({"op":7})", "`op`" },
        { "a dialog mode is one of two", R"({"op":"dialog_mode","mode":"modal"})", "`native` or `scripted`" },
        { "a shot policy is one of three", R"({"op":"run_tests","shots":"sometimes"})", "`on-failure`" },
        { "a memory size in bytes", R"({"op":"memory_usage","fail_if_above":1024})", "" },
        { "a memory size with a unit", R"({"op":"memory_usage","fail_if_above":"512MiB"})", "" },
        { "a memory size text that does not parse", R"({"op":"memory_usage","fail_if_above":"lots"})",
          "memory size must be a non-negative whole byte count within u64, e.g. 500MB, 1G, or 512MiB" },
        { "a fractional memory size", R"({"op":"memory_usage","fail_if_above":1.5})",
          "data did not match any variant of untagged enum Input" },
        { "a negative memory size", R"({"op":"memory_usage","fail_if_above":-3})", "untagged enum Input" },
        { "a boolean memory size", R"({"op":"memory_usage","fail_if_above":true})", "untagged enum Input" },
        { "args must be an object", R"({"op":"input","id":"a","args":[1]})", "`args`" },
        { "modifiers are texts", R"({"op":"key","key":"a","modifiers":[1]})", "`modifiers`" },
        { "assert_value takes null as its value", R"({"op":"assert_value","id":"a","value":null})", "" },
        { "assert_value needs its value", R"({"op":"assert_value","id":"a"})", "missing field `value`" },
        { "a step that is not an object", R"(["tap"])", "expected a step object" },
        { "syntax errors name line and column", R"({"op":"tap",)", "line 1, column" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto step = read_step(c.json);
        if (std::string_view(c.error).empty()) {
            EXPECT_TRUE(step.is_ok()) << (step.is_error() ? step.error() : "");
        } else {
            ASSERT_TRUE(step.is_error());
            EXPECT_NE(step.error().find(c.error), std::string::npos) << step.error();
        }
    }
}

TEST(StepReading, DefaultsAndOptionalFieldsTakeTheirValues)
{
    auto tap = std::get<ops::Tap>(read_ok(R"({"op":"tap","id":"ok"})").value);
    EXPECT_EQ(tap.id, "ok");
    EXPECT_EQ(tap.if_absent, IfAbsent::Fail);
    EXPECT_FALSE(tap.repeat);
    EXPECT_FALSE(tap.at);
    EXPECT_TRUE(tap.modifiers.empty());

    EXPECT_TRUE(std::get<ops::Expand>(read_ok(R"({"op":"expand","id":"t","row":"r"})").value).expanded);
    EXPECT_TRUE(std::get<ops::Screenshot>(read_ok(R"({"op":"screenshot","name":"n"})").value).in_process);
    EXPECT_EQ(std::get<ops::SwipeRow>(read_ok(R"({"op":"swipe_row","id":"l","row":2})").value).action, 0u);
    EXPECT_EQ(std::get<ops::RunTests>(read_ok(R"({"op":"run_tests"})").value).shots, ShotPolicy::OnFailure);
    EXPECT_FALSE(std::get<ops::Toggle>(read_ok(R"({"op":"toggle","id":"a","value":null})").value).value);

    auto full = std::get<ops::Tap>(read_ok(R"({"op":"tap","id":"b","if_present":true,"repeat":3,"at":[1.5,-2],"modifiers":["cmd"]})").value);
    EXPECT_EQ(full.if_absent, IfAbsent::Skip);
    EXPECT_EQ(full.repeat, 3u);
    EXPECT_EQ(full.at, (Pair { 1.5, -2 }));
    EXPECT_EQ(full.modifiers, (Texts { "cmd" }));

    auto memory = std::get<ops::MemoryUsage>(read_ok(R"({"op":"memory_usage","fail_if_above":"1.5KB"})").value);
    EXPECT_EQ(memory.fail_if_above, MemorySize { 1500 });
    auto input = std::get<ops::Input>(read_ok(R"({"op":"input","id":"f","key":"k","args":{"b":true,"a":[1, 2]}})").value);
    ASSERT_TRUE(input.args);
    EXPECT_EQ(input.args->at("a").text, "[1,2]");
    EXPECT_EQ(input.args->begin()->first, "a");
}

TEST(StepReading, EveryOperationHasItsNameAndOrdinal)
{
    const auto& names = op_names();
    EXPECT_EQ(names.size(), 62u);
    EXPECT_EQ(names[0], "id_catalog");
    EXPECT_EQ(names[37], "sample_pixel");
    EXPECT_EQ(names[61], "resize");
    Step step = read_ok(R"({"op":"nav_back"})");
    EXPECT_EQ(step.op(), "nav_back");
    EXPECT_EQ(step.ordinal(), 48u);
}

TEST(RequestReading, TokenStepTrailingTextAndBlankLines)
{
    auto request = read_request(R"(  {"token":"s3cret","extra":1,"step":{"op":"wait_idle"}}  )");
    ASSERT_TRUE(request.is_ok()) << request.error();
    EXPECT_EQ(request->token, "s3cret");
    EXPECT_EQ(request->step.op(), "wait_idle");

    struct Case {
        const char* why;
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        { "two objects on one line", R"({"token":"t","step":{"op":"wait_idle"}} {})", "" },
        { "no token", R"({"step":{"op":"wait_idle"}})", "missing field `token`" },
        { "no step", R"({"token":"t"})", "missing field `step`" },
        { "a token that is not a text", R"({"token":1,"step":{"op":"wait_idle"}})", "`token`" },
        { "the token twice", R"({"token":"a","token":"b","step":{"op":"wait_idle"}})", "duplicate field `token`" },
        { "a blank line", "   ", "" },
        { "not an object", "[]", "expected struct Request" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto read = read_request(c.line);
        ASSERT_TRUE(read.is_error());
        EXPECT_FALSE(read.error().empty());
        EXPECT_NE(read.error().find(c.error), std::string::npos) << read.error();
    }
}

TEST(StepValueForm, NullsSortedMembersAndTheTwoHiddenFlags)
{
    EXPECT_EQ(step_value(Step(ops::NavBack {})).text, R"({"op":"nav_back"})");
    EXPECT_EQ(step_value(Step(ops::NavBack { true })).text, R"({"native":true,"op":"nav_back"})");
    EXPECT_EQ(step_value(read_ok(R"({"op":"tap","id":"a"})")).text,
              R"({"at":null,"id":"a","if_present":false,"modifiers":[],"op":"tap","repeat":null})");
    EXPECT_EQ(step_value(read_ok(R"({"op":"select","id":"a","index":-2})")).text,
              R"({"id":"a","index":-2,"op":"select"})");
    ops::Pinch pinch;
    pinch.id = "p";
    pinch.scale = std::numeric_limits<double>::infinity();
    EXPECT_EQ(step_value(Step(pinch)).text, R"({"id":"p","op":"pinch","scale":null,"steps":null})");
}

TEST(StepValueForm, ReadsBackToTheSameStep)
{
    const char* steps[] = {
        R"({"op":"tap","id":"b","if_present":true,"repeat":3,"at":[1.5,-2],"modifiers":["cmd","shift"]})",
        R"({"op":"input","id":"f","key":"k","args":{"n":3,"s":"x"}})",
        R"({"op":"assert_value","id":"v","value":{"a":[1,null]}})",
        R"({"op":"memory_usage","fail_if_above":"1G"})",
        R"({"op":"run_tests","filter":["a*"],"shots":"always","case_timeout_secs":0.5})",
        R"({"op":"respond","button":-1,"dismiss":true})",
        R"({"op":"dialog_mode","mode":"scripted"})",
        R"({"op":"select","id":"p","index":4,"if_present":true})",
        R"({"op":"sample_pixel","id":"a","x":1,"y":0,"color":"#00ff7F","tolerance":0})",
        R"({"op":"toolbar","item":"zub::search","text":"q","submit":true})",
    };
    for (const char* text : steps) {
        SCOPED_TRACE(text);
        Step step = read_ok(text);
        Step again = read_ok(step_value(step).text);
        EXPECT_EQ(again, step);
        // Members in sorted name order.
        auto form = nlohmann::json::parse(step_value(step).text);
        std::string previous;
        for (const auto& [name, value] : form.items()) {
            EXPECT_LT(previous, name);
            previous = name;
        }
    }
}

TEST(StepReferences, IdRelativeToItemIdThenTheToolbarItem)
{
    struct Case {
        const char* json;
        std::vector<std::string> refs;
    };
    const Case cases[] = {
        { R"({"op":"key","key":"a"})", {} },
        { R"({"op":"key","key":"a","id":"f"})", { "f" } },
        { R"({"op":"menu","item":"Copy"})", {} },
        { R"({"op":"menu","id":"menu_copy"})", { "menu_copy" } },
        { R"({"op":"context_menu","id":"row:1","item_id":"zub_menu_item:x"})", { "row:1", "zub_menu_item:x" } },
        { R"({"op":"assert_frame","id":"a","relative_to":"b"})", { "a", "b" } },
        { R"({"op":"toolbar","item":"reload"})", { "reload" } },
        { R"({"op":"wait_idle"})", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(read_ok(c.json).element_references(), c.refs);
    }
}

} // namespace

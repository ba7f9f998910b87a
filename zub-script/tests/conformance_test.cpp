// The conformance run and its engine: the filter, a run started and
// collected over two calls, each verdict's cause, the screenshot policies,
// driver operations as steps with their retries and labels.

#include "script_support.hpp"

#include <nlohmann/json.hpp>

#include <zub_base/panic.hpp>
#include <zub_script/conformance.hpp>
#include <zub_script/png.hpp>

#include "execution.hpp"

using namespace script_support;
using namespace std::chrono_literals;
namespace cf = zub_core::conformance;
namespace run = zub_script::conformance;
using nlohmann::json;
using zub_script_protocol::ShotPolicy;

namespace {

TEST(ConformanceFilter, PatternsAsATable)
{
    struct Case {
        std::vector<std::string> patterns;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        { {}, "anything", true },
        { { "*" }, "anything", true },
        { { "save" }, "save", true },
        { { "save" }, "save-as", false },
        { { "a*c" }, "abc", true },
        { { "a*c" }, "ac", true },
        { { "a*c" }, "acb", false },
        { { "a*b*" }, "axxbyy", true },
        { { "a*b*" }, "axxcyy", false },
        { { "ab*" }, "a", false },
        { { "*tab*close" }, "new-tab-then-close", true },
        { { "*tab*close" }, "close-tab", false },
        { { "x", "y*" }, "yes", true },
        { { "x", "y*" }, "xy", false },
        { { "A*" }, "abc", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(run::matches(c.patterns, c.name), c.matches) << c.name;
}

// Every test function registers on the stand-in main thread, where its
// registrations stay; each test selects its own cases by name.
template <class F>
auto on_main(F&& f)
{
    return MainThread::get().run(std::forward<F>(f));
}

json collect();

json run_to_report(std::vector<std::string> filter, ShotPolicy policy = ShotPolicy::OnFailure,
                   std::optional<double> case_timeout = std::nullopt)
{
    Reply first = on_main([&] { return run::run_tests(filter, policy, case_timeout); });
    EXPECT_FALSE(first.ok);
    EXPECT_EQ(first.error, "tests running");
    EXPECT_TRUE(first.retryable);
    return collect();
}

json collect()
{
    for (int i = 0; i < 600; ++i) {
        Reply next = on_main([] { return run::run_tests({}, ShotPolicy::Never, std::nullopt); });
        if (next.ok)
            return json::parse(next.data->text);
        EXPECT_EQ(next.error, "tests running");
        std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "the run never finished";
    return {};
}

const json* outcome_named(const json& report, std::string_view name)
{
    for (const json& t : report["tests"])
        if (t["name"] == name)
            return &t;
    return nullptr;
}

class ConformanceRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        on_main([this] { ui = std::make_unique<ScriptTree>(); });
    }
    void TearDown() override
    {
        zub_script::detail::set_interpreter({});
        on_main([this] { ui.reset(); });
    }
    std::unique_ptr<ScriptTree> ui;
};

TEST_F(ConformanceRun, ARunWithoutCasesReportsEveryCapability)
{
    json report = run_to_report({ "no-case-has-this-name" });
    EXPECT_TRUE(report["tests"].empty());
    EXPECT_TRUE(report["shots"].empty());
    EXPECT_EQ(report["caps"].size(), zub_spec::CAP_COUNT);
    EXPECT_EQ(report["caps"]["SearchField"], "N");
    // Keys in byte order: caps, shots, tests.
    EXPECT_EQ(report.dump().rfind("{\"caps\":", 0), 0u);
    // After the report was collected, the next call starts a new run.
    Reply again = on_main([] { return run::run_tests({ "no-case-has-this-name" }, ShotPolicy::Never, std::nullopt); });
    EXPECT_EQ(again.error, "tests running");
    EXPECT_TRUE(collect()["tests"].empty());
}

TEST_F(ConformanceRun, TheFilterSelectsInNameOrderAndEachVerdictSaysWhy)
{
    on_main([] {
        cf::register_test({ "t::filt_acb", +[] { return cf::Case {}.as_headless(); } });
        cf::register_test({ "t::filt_abc", +[] { return cf::Case {}.as_headless().proves("label"); } });
        cf::register_test({ "t::filt_ac", +[] {
                               return cf::Case {}.as_headless().with_body(
                                   [](cf::Drive) { return cf::Drive::check(false, "the label is wrong"); });
                           } });
        cf::register_test({ "t::verdict_no_host", +[] { return cf::Case {}; } });
        cf::register_test({ "t::verdict_panics", +[] {
                               return cf::Case {}.as_headless().with_body([](cf::Drive) -> cf::DriveFuture {
                                   zub_base::panic("the body broke");
                               });
                           } });
        cf::register_test({ "t::verdict_unsupported", +[] {
                               return cf::Case {}.as_headless().requires_support(
                                   "Printing", [] { return zub_spec::Support::Unsupported; });
                           } });
        cf::register_test({ "t::verdict_slow", +[] {
                               return cf::Case {}.as_headless().with_timeout(0.2).with_body(
                                   [](cf::Drive d) { return d.pause(30); });
                           } });
    });
    json report = run_to_report({ "filt-a*c" });
    ASSERT_EQ(report["tests"].size(), 2u);
    EXPECT_EQ(report["tests"][0]["name"], "filt-abc");
    EXPECT_EQ(report["tests"][0]["verdict"], "pass");
    EXPECT_EQ(report["tests"][0]["kind"], "headless");
    EXPECT_EQ(report["tests"][0]["proves"], json::array({ "kind:label" }));
    EXPECT_EQ(report["tests"][1]["name"], "filt-ac");
    EXPECT_EQ(report["tests"][1]["verdict"], "fail");
    EXPECT_EQ(report["tests"][1]["message"], "the label is wrong");
    EXPECT_EQ(report["tests"][0].dump().rfind("{\"kind\":", 0), 0u);

    report = run_to_report({ "verdict-*" });
    ASSERT_EQ(report["tests"].size(), 4u);
    const json* host = outcome_named(report, "verdict-no-host");
    ASSERT_TRUE(host);
    EXPECT_EQ((*host)["kind"], "gui");
    EXPECT_EQ((*host)["message"],
              "the app shows no test host: root its test build in `zub::test_host(..)` (docs/testing.md)");
    EXPECT_EQ((*outcome_named(report, "verdict-panics"))["message"], "panicked: the body broke");
    const json* unsupported = outcome_named(report, "verdict-unsupported");
    EXPECT_EQ((*unsupported)["verdict"], "skip");
    EXPECT_EQ((*unsupported)["reason"], "Printing is Unsupported on this toolkit");
    EXPECT_EQ((*unsupported)["ms"], 0);
    const json* slow = outcome_named(report, "verdict-slow");
    EXPECT_EQ((*slow)["message"], "timed out after 0.2 s");
    EXPECT_GE((*slow)["ms"].get<std::uint64_t>(), 200u);
}

TEST_F(ConformanceRun, ARunLimitOfZeroLiftsEveryLimitAndDuplicatesFail)
{
    on_main([] {
        cf::register_test({ "t::limit_own", +[] {
                               return cf::Case {}.as_headless().with_timeout(0.05).with_body(
                                   [](cf::Drive d) { return d.pause(0.2); });
                           } });
        cf::register_test({ "a::dup_name", +[] { return cf::Case {}.as_headless(); } });
        cf::register_test({ "b::dup_name", +[] { return cf::Case {}.as_headless(); } });
    });
    json report = run_to_report({ "limit-own", "dup-name" }, ShotPolicy::OnFailure, 0.0);
    ASSERT_EQ(report["tests"].size(), 3u);
    EXPECT_EQ((*outcome_named(report, "limit-own"))["verdict"], "pass");
    EXPECT_EQ(report["tests"][0]["name"], "dup-name");
    EXPECT_EQ(report["tests"][0]["verdict"], "pass");
    EXPECT_EQ(report["tests"][1]["verdict"], "fail");
    EXPECT_EQ(report["tests"][1]["message"], "two #[zub::test] functions are named dup-name; rename one");
    EXPECT_EQ(report["tests"][1]["ms"], 0);
}

// A fake interpreter stands for the window: screenshots answer a tiny image.
void answer_screenshots()
{
    zub_script::detail::set_interpreter([](Step step, std::uint32_t) {
        Reply r = Reply::success();
        if (step.get_if<zub_script_protocol::ops::Screenshot>())
            r.png_base64 = zub_script::b64encode(std::vector<std::uint8_t> { 1, 2, 3 });
        return r;
    });
}

TEST_F(ConformanceRun, ScreenshotPoliciesDecideWhatTheReportCarries)
{
    on_main([] {
        cf::register_test({ "t::shots_pass", +[] {
                               return cf::Case {}.as_headless().with_body([](cf::Drive d) { return d.shot("start"); });
                           } });
        cf::register_test({ "t::shots_fail", +[] {
                               return cf::Case {}.as_headless().with_body([](cf::Drive d) -> cf::DriveFuture {
                                   auto shot = d.shot("before");
                                   co_await shot;
                                   co_return zub_base::Err { cf::Fail { "broken" } };
                               });
                           } });
    });
    answer_screenshots();
    struct Case {
        ShotPolicy policy;
        std::vector<std::string> pass_shots;
        std::vector<std::string> fail_shots;
    };
    const Case cases[] = {
        { ShotPolicy::Never, {}, {} },
        { ShotPolicy::OnFailure, {}, { "before", "failed" } },
        { ShotPolicy::Always, { "start" }, { "before", "failed" } },
    };
    for (const Case& c : cases) {
        json report = run_to_report({ "shots-*" }, c.policy);
        EXPECT_EQ((*outcome_named(report, "shots-pass"))["shots"].get<std::vector<std::string>>(), c.pass_shots);
        EXPECT_EQ((*outcome_named(report, "shots-fail"))["shots"].get<std::vector<std::string>>(), c.fail_shots);
        EXPECT_EQ(report["shots"].size(), c.pass_shots.size() + c.fail_shots.size());
        for (const json& shot : report["shots"])
            EXPECT_EQ(shot["png_base64"], zub_script::b64encode(std::vector<std::uint8_t> { 1, 2, 3 }));
    }
}

TEST_F(ConformanceRun, TheListingNamesEveryCase)
{
    on_main([] {
        cf::register_test({ "t::listed_case", +[] {
                               return cf::Case {}.proves_cap(zub_spec::Cap::SearchField).requires_cap(zub_spec::Cap::Tree);
                           } });
    });
    auto listing = on_main([] { return run::listing(); });
    ASSERT_TRUE(listing.is_ok());
    json all = json::parse(listing.value().text);
    bool found = false;
    for (const json& entry : all) {
        if (entry["name"] != "listed-case")
            continue;
        found = true;
        EXPECT_EQ(entry, json({ { "name", "listed-case" },
                                { "kind", "gui" },
                                { "proves", { "cap:SearchField" } },
                                { "requires", { "Tree" } } }));
    }
    EXPECT_TRUE(found);
}

// ---- The engine

zub_async::Task<void> settle_into(cf::DriveFuture future, std::shared_ptr<std::promise<cf::DriveResult>> out)
{
    cf::DriveResult result = co_await future;
    out->set_value(std::move(result));
}

// Runs the operation as a main-thread task, as a run does, and waits for its result.
template <class Make>
cf::DriveResult drive(Make make)
{
    auto out = std::make_shared<std::promise<cf::DriveResult>>();
    auto result = out->get_future();
    on_main([&] { zub_core::present::task(zub_async::LocalFuture(settle_into(make(), out))); });
    return result.get();
}

TEST_F(ConformanceRun, ARetryableFailureIsTriedAgainUntilItClears)
{
    std::atomic<int> attempts { 0 };
    auto start = std::chrono::steady_clock::now();
    zub_script::detail::set_interpreter([&](Step, std::uint32_t) {
        ++attempts;
        if (std::chrono::steady_clock::now() - start < 300ms)
            return Reply::fail("no element \"late\"", Retry::Yes);
        return Reply::success();
    });
    auto engine = std::make_shared<run::Engine>();
    cf::DriveResult result = drive([&] { return cf::Drive(engine).tap("late"); });
    EXPECT_TRUE(result.is_ok());
    EXPECT_GE(attempts.load(), 3);

    attempts = 0;
    zub_script::detail::set_interpreter([&](Step, std::uint32_t) {
        ++attempts;
        return Reply::fail("boom", Retry::No);
    });
    result = drive([&] { return cf::Drive(engine).tap("save"); });
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().message, "tap save: boom");
    EXPECT_EQ(attempts.load(), 1);
}

TEST_F(ConformanceRun, APauseRunsNoStepAndAssertOnChecksTheNativeViewToo)
{
    std::vector<std::string> ran;
    zub_script::detail::set_interpreter([&](Step step, std::uint32_t) {
        ran.push_back(zub_script_protocol::step_value(step).text);
        if (step.get_if<zub_script_protocol::ops::AssertNative>())
            return Reply::fail("checked is false", Retry::No);
        return Reply::success();
    });
    auto engine = std::make_shared<run::Engine>();
    cf::Drive driver(engine);
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(drive([&] { return driver.pause(0.25); }).is_ok());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
    EXPECT_TRUE(ran.empty());
    cf::DriveResult on = drive([&] { return driver.assert_on("https_only", true); });
    ASSERT_TRUE(on.is_error());
    EXPECT_EQ(on.error().message, "assert_native https_only: checked is false");
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(json::parse(ran[1])["checked"], true);
    EXPECT_EQ(json::parse(ran[1])["text"], nullptr);
}

TEST_F(ConformanceRun, UnreadNativePropertiesAreListedForTheCase)
{
    zub_script::detail::set_interpreter([](Step, std::uint32_t) {
        return Reply::with_data(zub_script_protocol::JsonValue { R"({"unread":["font",3,"colour"]})" });
    });
    auto engine = std::make_shared<run::Engine>();
    cf::NativeExpect expect;
    expect.visible = true;
    EXPECT_TRUE(drive([&] { return cf::Drive(engine).assert_native("title", expect); }).is_ok());
    EXPECT_EQ(*engine->unread, (std::vector<std::string> { "title font", "title colour" }));
}

TEST(ConformanceSteps, DriverOperationsBecomeTheirStepsAsATable)
{
    struct Case {
        cf::DriveOp op;
        const char* step; // the value form's members that matter, as JSON
    };
    const Case cases[] = {
        { cf::drive_ops::SwipeRow { "rows", 1, true, 0 }, R"({"edge":"leading","op":"swipe_row","row":1})" },
        { cf::drive_ops::SwipeRow { "rows", 1, false, 2 }, R"({"action":2,"edge":"trailing"})" },
        { cf::drive_ops::Respond { std::nullopt }, R"({"button":null,"dismiss":true,"op":"respond"})" },
        { cf::drive_ops::Respond { 1 }, R"({"button":1,"dismiss":false})" },
        { cf::drive_ops::AssertFrame { "box", { 100, 40, {}, {}, {}, {} } },
          R"({"height":40.0,"op":"assert_frame","tolerance":null,"width":100.0,"x":null})" },
        { cf::drive_ops::Shot { "start" }, R"({"in_process":true,"name":"start","op":"screenshot"})" },
        { cf::drive_ops::AssertOn { "t", true }, R"({"op":"assert_value","value":true})" },
        { cf::drive_ops::HoverLeave { "h" }, R"({"leave":true,"op":"hover"})" },
        { cf::drive_ops::DialogsScripted { true }, R"({"mode":"scripted","op":"dialog_mode"})" },
        { cf::drive_ops::ToolbarToggle { "sidebar", true }, R"({"item":"sidebar","on":true,"op":"toolbar"})" },
        { cf::drive_ops::Key { "Return", std::nullopt }, R"({"id":null,"key":"Return","op":"key"})" },
    };
    for (const Case& c : cases) {
        auto step = run::step_for(c.op);
        ASSERT_TRUE(step.is_ok()) << c.step << ": " << step.error();
        json got = json::parse(zub_script_protocol::step_value(step.value()).text);
        const json wanted = json::parse(c.step);
        for (const auto& [key, value] : wanted.items())
            EXPECT_EQ(got[key], value) << c.step << " → " << got.dump();
    }
    auto nan = run::step_for(cf::drive_ops::TapAt { "a", std::nan(""), 1 });
    ASSERT_TRUE(nan.is_error());
    EXPECT_EQ(nan.error().rfind("tap a: invalid type for field `at`", 0), 0u) << nan.error();
}

TEST(ConformanceSteps, LabelsAsATable)
{
    struct Case {
        cf::DriveOp op;
        const char* label;
    };
    const Case cases[] = {
        { cf::drive_ops::TapAt { "save", 1, 2 }, "tap save" },
        { cf::drive_ops::AssertNative { "title", {} }, "assert_native title" },
        { cf::drive_ops::Expand { "tree", "docs", true }, "expand tree docs" },
        { cf::drive_ops::ContextMenu { "row", "Delete" }, "context_menu row Delete" },
        { cf::drive_ops::ToolbarPress { "reload" }, "toolbar reload" },
        { cf::drive_ops::RespondText { "x" }, "respond" },
        { cf::drive_ops::DialogsScripted { false }, "dialog_mode" },
        { cf::drive_ops::Key { "Escape", "field" }, "key Escape" },
        { cf::drive_ops::AssertOn { "t", false }, "assert_value t" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(run::op_name(c.op), c.label);
}

} // namespace

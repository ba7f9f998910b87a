// Step execution: the hand-off to the main thread (a GLib loop on a thread
// of its own here), retries until the deadline, the stalled main thread,
// "the app is still starting", pause, and what exec adds to every reply.

#include "script_support.hpp"

#include <zub_base/testing/temp_dir.hpp>

#include <zub_core/element_id/element_id.hpp>

#include "execution.hpp"

using namespace script_support;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zub_base::testing::ScopedEnv;

namespace {

// The families these tests' identifiers belong to, declared as any piece declares its own.
[[maybe_unused]] void declare_ids()
{
    (void)ZUB_ELEMENT_ID("script_probe");
    (void)ZUB_ELEMENT_ID_KEYED("script_row", 0);
}

class Execution : public ::testing::Test {
protected:
    void SetUp() override
    {
        MainThread::get().run([this] { ui = std::make_unique<ScriptTree>(); });
    }
    void TearDown() override
    {
        zub_script::detail::set_interpreter({});
        MainThread::get().run([this] { ui.reset(); });
    }
    template <class F>
    auto on_main(F&& f)
    {
        return MainThread::get().run(std::forward<F>(f));
    }
    std::unique_ptr<ScriptTree> ui;
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

TEST_F(Execution, ARetryableFailureIsRetriedUntilTheElementAppears)
{
    std::thread later([this] {
        std::this_thread::sleep_for(300ms);
        on_main([this] { ui->button("late"); });
    });
    auto start = Clock::now();
    Reply reply = zub_script::run_step_with_wait(step_of(R"({"op":"tap","id":"late"})"));
    later.join();
    EXPECT_TRUE(reply.ok) << reply.error.value_or("");
    EXPECT_GE(seconds_since(start), 0.3);
    EXPECT_EQ(on_main([this] { return ui->names(); }), (std::vector<std::string> { "late:Pressed", "late:Tap" }));
}

TEST_F(Execution, AnElementThatNeverComesFailsAtTheDeadlineWithTheLastFailure)
{
    auto start = Clock::now();
    Reply reply = zub_script::run_step_with_wait(step_of(R"({"op":"wait_for","id":"never","timeout_secs":0.6})"));
    double took = seconds_since(start);
    EXPECT_EQ(reply.error, R"(no element "never")");
    EXPECT_TRUE(reply.retryable);
    EXPECT_GE(took, 0.6);
    EXPECT_LT(took, 3.0);
    // A failure that is not retryable comes back after one attempt.
    start = Clock::now();
    Reply wrong = zub_script::run_step_with_wait(step_of(R"({"op":"menu"})"));
    EXPECT_FALSE(wrong.retryable);
    EXPECT_LT(seconds_since(start), 0.5);
}

TEST(ExecutionTimeouts, StepDeadlinesAndTheMainThreadTimeOut)
{
    struct Step {
        const char* json;
        double secs;
    };
    const Step steps[] = {
        { R"({"op":"tap","id":"a"})", 5 },
        { R"({"op":"wait_for","id":"a","timeout_secs":20})", 20 },
        { R"({"op":"wait_for","id":"a","timeout_secs":0})", 5 },
        { R"({"op":"wait_for","id":"a","timeout_secs":-3})", 5 },
        { R"({"op":"web_eval","id":"a","script":"1","timeout_secs":2.5})", 2.5 },
        { R"({"op":"assert_text","id":"a","timeout_secs":7})", 7 },
        { R"({"op":"run_tests","timeout_secs":60})", 60 },
        { R"({"op":"tap","id":"a"})", 5 },
        { R"({"op":"wait_for","id":"a","timeout_secs":1e300})", 1e9 },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.json);
        EXPECT_EQ(zub_script::detail::step_timeout_secs(step_of(s.json)), s.secs);
    }
    struct Env {
        const char* value;
        double secs;
    };
    const Env envs[] = { { nullptr, 30 }, { "2", 2 }, { "1.5", 1.5 }, { "0", 30 }, { "-1", 30 },
                         { "abc", 30 },   { "inf", 30 }, { "", 30 },   { "2s", 30 } };
    for (const Env& e : envs) {
        SCOPED_TRACE(e.value ? e.value : "(unset)");
        ScopedEnv env("ZUB_SCRIPT_MAIN_TIMEOUT_SECS", e.value);
        EXPECT_EQ(zub_script::detail::main_timeout_secs(), e.secs);
    }
}

TEST_F(Execution, AStalledMainThreadIsReportedAndTheStepIsNotRunLater)
{
    std::atomic<int> ran { 0 };
    zub_script::detail::set_interpreter([&](Step, std::uint32_t) {
        ++ran;
        return Reply::success();
    });
    ScopedEnv env("ZUB_SCRIPT_MAIN_TIMEOUT_SECS", "0.5");
    MainThread::get().post([] { std::this_thread::sleep_for(2s); });
    auto start = Clock::now();
    Reply reply = zub_script::run_step_with_wait(step_of(R"({"op":"wait_for","id":"a","timeout_secs":1})"));
    EXPECT_GE(seconds_since(start), 1.0);
    EXPECT_LT(seconds_since(start), 1.9);
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.main_thread_stalled);
    EXPECT_FALSE(reply.retryable);
    EXPECT_FALSE(reply.fast_animations);
    EXPECT_EQ(reply.error, "main thread did not respond within 1s — raise ZUB_SCRIPT_MAIN_TIMEOUT_SECS if this "
                           "machine is just slow");
    on_main([] {}); // the main thread has recovered and run what was queued
    EXPECT_EQ(ran.load(), 0);
    EXPECT_TRUE(zub_script::run_step_with_wait(step_of(R"({"op":"wait_idle"})")).ok);
    EXPECT_EQ(ran.load(), 1);
}

TEST_F(Execution, BeforeTheTreeExistsTheAppIsStillStarting)
{
    zub_script::detail::set_interpreter([](Step, std::uint32_t) { return Reply::success(); });
    on_main([this] { ui.reset(); });
    auto start = Clock::now();
    Reply early = zub_script::run_step_with_wait(step_of(R"({"op":"wait_for","id":"a","timeout_secs":0.4})"));
    EXPECT_GE(seconds_since(start), 0.4);
    EXPECT_EQ(early.error, "the app is still starting");
    EXPECT_TRUE(early.retryable);
    EXPECT_FALSE(early.fast_animations);

    std::thread later([this] {
        std::this_thread::sleep_for(200ms);
        on_main([this] { ui = std::make_unique<ScriptTree>(); });
    });
    Reply ready = zub_script::run_step_with_wait(step_of(R"({"op":"wait_idle"})"));
    later.join();
    EXPECT_TRUE(ready.ok) << ready.error.value_or("");
}

TEST_F(Execution, PauseWaitsItsSecondsOffTheMainThread)
{
    auto start = Clock::now();
    auto paused = std::async(std::launch::async, [] {
        return zub_script::run_step_with_wait(step_of(R"({"op":"pause","secs":0.5})"));
    });
    std::this_thread::sleep_for(50ms);
    on_main([] {});
    double main_answered = seconds_since(start);
    Reply reply = paused.get();
    EXPECT_TRUE(reply.ok);
    EXPECT_GE(seconds_since(start), 0.5);
    EXPECT_LT(main_answered, 0.4);
    // Nonsense durations wait nothing.
    start = Clock::now();
    EXPECT_TRUE(zub_script::run_step_with_wait(step_of(R"({"op":"pause","secs":-5})")).ok);
    EXPECT_LT(seconds_since(start), 0.4);
}

TEST_F(Execution, SuccessfulStepsCarryEvidenceOfTheirFirstDeclaredElement)
{
    on_main([this] {
        ui->button("script_row:3");
        ui->button("script_probe", { 10, 300, 50, 20 }, false);
        ui->button("undeclared", { 10, 400, 50, 20 });
    });
    struct Case {
        const char* json;
        bool ok;
        std::vector<zub_script_protocol::ids::IdEvidence> evidence;
    };
    using zub_script_protocol::ids::EvidenceClass;
    const Case cases[] = {
        { R"({"op":"tap","id":"script_row:3"})", true, { { "script_row", EvidenceClass::Interaction } } },
        { R"({"op":"assert_visible","id":"script_row:3"})", true, { { "script_row", EvidenceClass::Assertion } } },
        { R"({"op":"wait_for","id":"script_probe"})", true, { { "script_probe", EvidenceClass::Observed } } },
        { R"({"op":"assert_missing","id":"script_row:9"})", true, { { "script_row", EvidenceClass::Negative } } },
        { R"({"op":"activate","id":"script_row:3","index":0})", true, {} },
        { R"({"op":"tap","id":"script_row:9","if_present":true})", true, {} },
        { R"({"op":"tap","id":"undeclared"})", true, {} },
        { R"({"op":"tap","id":"script_row:%41"})", false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Reply reply = on_main([&] { return zub_script::step(step_of(c.json)); });
        EXPECT_EQ(reply.ok, c.ok) << reply.error.value_or("");
        EXPECT_EQ(reply.id_evidence, c.evidence);
        EXPECT_TRUE(reply.fast_animations.has_value());
    }
    // A failed step carries none.
    Reply disabled = on_main([] { return zub_script::step(step_of(R"({"op":"tap","id":"script_probe"})")); });
    EXPECT_FALSE(disabled.ok);
    EXPECT_TRUE(disabled.id_evidence.empty());
}

TEST_F(Execution, EveryStepTakesItsOwnCaptureRevision)
{
    std::vector<std::uint32_t> seen;
    zub_script::detail::set_interpreter([&](Step, std::uint32_t revision) {
        seen.push_back(revision);
        // The first step keeps failing until its deadline; the second passes.
        return revision == seen.front() ? Reply::fail("again", Retry::Yes) : Reply::success();
    });
    (void)zub_script::run_step_with_wait(step_of(R"({"op":"wait_for","id":"a","timeout_secs":0.25})"));
    (void)zub_script::run_step_with_wait(step_of(R"({"op":"wait_idle"})"));
    ASSERT_GE(seen.size(), 3u);
    // All attempts of one step share its revision; the next step has the next one.
    for (std::size_t i = 1; i + 1 < seen.size(); ++i)
        EXPECT_EQ(seen[i], seen[0]);
    EXPECT_EQ(seen.back(), seen[0] + 1);
}

} // namespace

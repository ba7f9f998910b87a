// Playback: the loop on its own (delays, pause, stop, the failure policy, a
// redacted text never typed), the start's refusals, and a script played
// against a window on the stand-in main thread.

#include "script_support.hpp"

#include <atomic>
#include <mutex>

#include <zub_base/log.hpp>

#include <zub_script/playback.hpp>
#include <zub_script/record.hpp>

using namespace script_support;
using namespace std::chrono_literals;
namespace ops = zub_script_protocol::ops;
namespace record = zub_script::record;
using record::FailurePolicy;

namespace {

// A loop whose every call is logged: "sleep 500", "run tap a", ...
struct FakeLoop {
    std::vector<std::string> log;
    std::function<Reply(const Step&)> answer = [](const Step&) { return Reply::success(); };
    std::function<bool()> playing = [] { return true; };
    std::function<bool()> paused = [] { return false; };

    record::Loop loop()
    {
        return {
            [this] { return playing(); },
            [this] { return paused(); },
            [this](std::chrono::milliseconds d) { log.push_back("sleep " + std::to_string(d.count())); },
            [this](Step s) {
                log.push_back("run " + std::string(s.op()));
                return answer(s);
            },
        };
    }
};

std::vector<Step> three() { return { ops::Undo {}, ops::Redo {}, ops::WaitIdle {} }; }

TEST(PlaybackLoop, TheDelayFallsBetweenStepsNotBeforeTheFirst)
{
    FakeLoop fake;
    record::Played played = record::replay_steps(three(), 500ms, FailurePolicy::Continue, fake.loop());
    EXPECT_EQ(fake.log, (std::vector<std::string> { "run undo", "sleep 500", "run redo", "sleep 500", "run wait_idle" }));
    EXPECT_EQ(played.ran, 3u);
    FakeLoop no_delay;
    (void)record::replay_steps(three(), 0ms, FailurePolicy::Continue, no_delay.loop());
    EXPECT_EQ(no_delay.log, (std::vector<std::string> { "run undo", "run redo", "run wait_idle" }));
}

TEST(PlaybackLoop, FailuresAreCollectedAndStopEndsThePlayAtTheFirst)
{
    for (FailurePolicy policy : { FailurePolicy::Continue, FailurePolicy::Stop }) {
        FakeLoop fake;
        fake.answer = [](const Step&) { return Reply::fail("no element \"gone\"", Retry::Yes); };
        record::Played played = record::replay_steps(three(), 0ms, policy, fake.loop());
        if (policy == FailurePolicy::Continue) {
            EXPECT_EQ(played.ran, 3u); // every step fails, the play still ends
            EXPECT_EQ(played.failures.size(), 3u);
        } else {
            EXPECT_EQ(fake.log, (std::vector<std::string> { "run undo" }));
            EXPECT_EQ(played.failures, (std::vector<std::string> { "flow step 1: no element \"gone\"" }));
        }
    }
}

TEST(PlaybackLoop, ARedactedTextIsNeverTyped)
{
    FakeLoop fake;
    std::vector<Step> steps = { ops::Input { "sign_in_password", std::string(record::REDACTED), std::nullopt, std::nullopt },
                                ops::Undo {} };
    record::Played played = record::replay_steps(steps, 0ms, FailurePolicy::Continue, fake.loop());
    EXPECT_EQ(fake.log, (std::vector<std::string> { "run undo" }));
    ASSERT_EQ(played.failures.size(), 1u);
    EXPECT_EQ(played.failures[0], "flow step 1: input sign_in_password: the text of this secure field is not in the "
                                  "script (it was recorded as \"<redacted>\"); write it into the script to type it");
    // Any other text is typed.
    EXPECT_FALSE(record::refuse_before_running(ops::Input { "f", "<redacted> no more", std::nullopt, std::nullopt }));
}

TEST(PlaybackLoop, PausedWaitsInFiftyMillisecondStepsAndStopDropsTheRest)
{
    FakeLoop fake;
    int checks = 0;
    fake.paused = [&] { return ++checks <= 3; }; // paused for three checks
    (void)record::replay_steps({ ops::Undo {} }, 0ms, FailurePolicy::Continue, fake.loop());
    EXPECT_EQ(fake.log, (std::vector<std::string> { "sleep 50", "sleep 50", "sleep 50", "run undo" }));

    FakeLoop stopped;
    int runs = 0;
    stopped.answer = [&](const Step&) {
        ++runs;
        return Reply::success();
    };
    stopped.playing = [&] { return runs < 1; };
    record::Played played = record::replay_steps(three(), 0ms, FailurePolicy::Continue, stopped.loop());
    EXPECT_EQ(played.ran, 1u);
}

TEST(PlaybackStart, EachRefusalComesOutOfItsCause)
{
    struct Case {
        const char* yaml;
        const char* error;
    };
    const Case cases[] = {
        { "flow: []\n", "script has no steps to play" },
        { "- undo: null\n", "script must be a mapping" },
        { "flow:\n- pause: -1\n", "flow step 1: pause: duration must be finite, non-negative and representable" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MainThread::get().run([&] { return record::play(c.yaml); }), std::optional<std::string>(c.error));
        EXPECT_FALSE(record::is_playable(c.yaml));
    }
    EXPECT_TRUE(record::is_playable("flow:\n- undo:\n"));
    auto while_recording = MainThread::get().run([] {
        record::start();
        auto answer = record::play("flow:\n- undo: null\n");
        record::stop();
        return answer;
    });
    EXPECT_EQ(while_recording, std::optional<std::string>("cannot play while recording — stop the recording first"));
    EXPECT_FALSE(record::is_playing());
}

TEST(PlaybackStart, PauseAndResumeDoNothingWhenNothingPlays)
{
    record::pause_playback();
    EXPECT_FALSE(record::is_paused());
    record::resume_playback();
    EXPECT_FALSE(record::is_paused());
}

class PlaybackWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        MainThread::get().run([this] { ui = std::make_unique<ScriptTree>(); });
    }
    void TearDown() override
    {
        record::stop_playback();
        while (record::is_playing())
            std::this_thread::sleep_for(10ms);
        MainThread::get().run([this] { ui.reset(); });
    }
    void wait_for_end()
    {
        for (int i = 0; i < 1000 && record::is_playing(); ++i)
            std::this_thread::sleep_for(20ms);
        ASSERT_FALSE(record::is_playing());
    }
    std::vector<std::string> names()
    {
        return MainThread::get().run([this] { return ui->names(); });
    }
    std::unique_ptr<ScriptTree> ui;
    std::mutex m_mutex;
    std::vector<std::string> m_logged;
};

TEST_F(PlaybackWindow, AScriptPlaysOnItsThreadAndTheSignalsFollow)
{
    MainThread::get().run([this] {
        ui->button("one");
        ui->field("two");
    });
    auto started = MainThread::get().run([] {
        return record::play("flow:\n- pause: 0.3\n- tap: {id: one}\n- input: {id: two, text: typed}\n- tap: {id: one}\n");
    });
    ASSERT_FALSE(started) << *started;
    EXPECT_TRUE(record::is_playing());
    EXPECT_EQ(MainThread::get().run([] { return record::play("flow:\n- undo:\n"); }),
              std::optional<std::string>("a script is already playing"));
    wait_for_end();
    EXPECT_EQ(names(), (std::vector<std::string> { "one:Pressed", "one:Tap", "two:TextChanged", "one:Pressed", "one:Tap" }));
    // The signals follow once the posted updates ran.
    EXPECT_FALSE(MainThread::get().run([] { return record::playing_signal().get_untracked(); }));
}

// An element that is gone fails its step by its id; with on_failure: stop,
// nothing after it runs.
TEST_F(PlaybackWindow, AMissingElementStopsAPlayThatSaysStop)
{
    MainThread::get().run([this] { ui->button("present"); });
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        std::lock_guard lock(m_mutex);
        m_logged.emplace_back(r.message);
    });
    ASSERT_FALSE(MainThread::get().run(
        [] { return record::play("flow:\n- tap: {id: gone_button}\n- tap: {id: present}\non_failure: stop\n"); }));
    wait_for_end();
    EXPECT_TRUE(names().empty());
    std::lock_guard lock(m_mutex);
    EXPECT_NE(std::find(m_logged.begin(), m_logged.end(), "zub-script: playback flow step 1: no element \"gone_button\""),
              m_logged.end());
}

} // namespace

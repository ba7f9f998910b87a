#include "support.hpp"

#include <fmt/format.h>

#include <zub_async/oneshot.hpp>

using namespace zub_reactive;
using test_support::main_queue;
using test_support::on_fresh_thread;

TEST(Triggers, NotifyReRunsTheReactionsThatTrackIt)
{
    on_fresh_thread([] {
        Trigger trigger = Trigger::create();
        int tracking = 0, other = 0;
        Effect::create([&] {
            trigger.track();
            ++tracking;
        });
        Effect::create([&] { ++other; });
        batch([&] {
            trigger.notify();
            trigger.notify();
        });
        EXPECT_EQ(tracking, 2) << "two notifies in one batch make one re-run";
        EXPECT_EQ(other, 1);
        trigger.track(); // outside any reaction: records nothing
        Trigger fixed = Trigger::create_default();
        EXPECT_NE(std::string(fixed.created_at().file_name()).find("trigger.cpp"), std::string::npos);
    });
}

TEST(Triggers, AGoneTriggerDoesNothing)
{
    on_fresh_thread([] {
        Scope s = Scope::child();
        Trigger trigger = s.enter([] { return Trigger::create(); });
        s.dispose();
        auto before = Signal<int>::create(0);
        trigger.notify();
        trigger.track();
        flush_sync();
        EXPECT_EQ(before.get(), 0);
    });
}

namespace {

// A fetch whose result the test delivers by hand.
struct ManualFetches {
    std::vector<std::pair<int, zub_async::Deliver<std::string>>> started;
    auto fetcher()
    {
        return [this](int source) {
            auto [tx, rx] = zub_async::oneshot<std::string>();
            started.emplace_back(source, std::move(tx));
            return std::move(rx);
        };
    }
    void deliver(std::size_t i, std::string value) { std::move(started.at(i).second).send(std::move(value)); }
};

template <class T>
std::string describe(const Load<T>& load)
{
    if (load.is_loading())
        return "loading";
    if (const T* value = load.value())
        return "ready " + fmt::format("{}", *value);
    const FetchError* error = load.error();
    return "failed " + (error ? error->text : std::string("without an error"));
}

} // namespace

TEST(Resources, TheLatestFetchWinsAndSupersededResultsAreDiscarded)
{
    auto& queue = main_queue();
    on_fresh_thread([&] {
        install_spawner(executor::spawner());
        auto id = Signal<int>::create(1);
        ManualFetches fetches;
        Scope scope = Scope::child();
        auto resource = scope.enter([&] {
            return Resource<std::string>::create([=] { return id.get(); }, fetches.fetcher());
        });
        ASSERT_EQ(fetches.started.size(), 1u) << "the first fetch starts during creation";
        EXPECT_EQ(describe(resource.load.get()), "loading");

        id.set(2);
        flush_sync();
        ASSERT_EQ(fetches.started.size(), 2u);
        EXPECT_EQ(fetches.started[1].first, 2);
        fetches.deliver(0, "stale");
        queue.run_all();
        EXPECT_EQ(describe(resource.load.get()), "loading") << "the cancelled fetch never sets Ready";
        fetches.deliver(1, "two");
        queue.run_all();
        EXPECT_EQ(describe(resource.load.get()), "ready two");

        id.set(2);
        flush_sync();
        EXPECT_EQ(fetches.started.size(), 2u) << "an equal source value starts no fetch";
        resource.refetch.update([](std::uint64_t& n) { ++n; });
        flush_sync();
        ASSERT_EQ(fetches.started.size(), 3u) << "refetch fetches the same source again";
        EXPECT_EQ(fetches.started[2].first, 2);
        EXPECT_EQ(describe(resource.load.get_untracked()), "loading");

        EXPECT_EQ(executor::task_count(), 1u);
        scope.dispose();
        EXPECT_EQ(executor::task_count(), 0u) << "disposal cancels the running fetch";
        fetches.deliver(2, "late");
        queue.run_all();
    });
}

TEST(Resources, AFetchReadyAtItsFirstPollCompletesInsideTheRun)
{
    on_fresh_thread([] {
        install_spawner(executor::spawner());
        auto source = Signal<int>::create(3);
        auto resource = Resource<int>::create([=] { return source.get(); },
                                              [](int s) -> zub_async::Task<zub_base::Result<int, std::string>> {
                                                  if (s < 0)
                                                      co_return zub_base::Err { std::string("negative") };
                                                  co_return s * 2;
                                              });
        EXPECT_EQ(describe(resource.load.get()), "ready 6");
        source.set(-1);
        flush_sync();
        EXPECT_EQ(describe(resource.load.get()), "failed negative");
    });
}

TEST(Resources, SupersedeWithNothingInFlightOnlyAdvancesTheGeneration)
{
    FetchState state;
    EXPECT_EQ(state.supersede(), 1u);
    int cancelled = 0;
    state.store_in_flight([&] { ++cancelled; });
    EXPECT_EQ(state.supersede(), 2u);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(state.supersede(), 3u);
    EXPECT_EQ(cancelled, 1);
}

#include <zubapp/start.hpp>

#include <utility>
#include <vector>

#include <zub_async/task.hpp>
#include <zub_core/present/present.hpp>
#include <zubapp/store.hpp>

namespace zubapp::start {

namespace {

// Main thread only.
struct State {
    bool settled = false;
    bool timed = false;
    // A reset's stale timer must not settle the start after it.
    std::uint64_t generation = 0;
    std::vector<std::function<void()>> waiting;
};

State& state()
{
    static State s;
    return s;
}

zub_async::Task<void> settle_at_the_latest(std::uint64_t generation)
{
    auto pause = zub_core::present::sleep(LATEST_MS);
    co_await pause;
    if (state().generation == generation)
        settled();
}

} // namespace

void settled()
{
    store::start_settled();
    State& s = state();
    if (std::exchange(s.settled, true))
        return;
    // What runs may wait again: it then runs at once.
    auto waiting = std::exchange(s.waiting, {});
    for (auto& then : waiting)
        then();
}

void after_settled(std::function<void()> then)
{
    State& s = state();
    if (s.settled) {
        then();
        return;
    }
    s.waiting.push_back(std::move(then));
    if (!std::exchange(s.timed, true))
        zub_core::present::task(settle_at_the_latest(s.generation));
}

void detail::reset()
{
    State& s = state();
    std::uint64_t next = s.generation + 1;
    s = State {};
    s.generation = next;
}

} // namespace zubapp::start

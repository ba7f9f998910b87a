#include <zub_piece_webview/content.hpp>

#include <zub_base/log.hpp>

namespace zub_piece_webview::content {

void BlockedSink::push(BlockedLoad load)
{
    std::unique_lock lock(m_mutex);
    if (m_loads.size() < CAPACITY)
        m_loads.push_back(std::move(load));
    else
        ++m_not_reported;
    wake_if_ready(lock);
}

void BlockedSink::extend(std::vector<BlockedLoad> loads)
{
    std::unique_lock lock(m_mutex);
    for (auto& load : loads) {
        if (m_loads.size() < CAPACITY)
            m_loads.push_back(std::move(load));
        else
            ++m_not_reported;
    }
    wake_if_ready(lock);
}

// The waiter is woken only after the mutex is released.
void BlockedSink::wake_if_ready(std::unique_lock<std::mutex>& lock)
{
    if (m_loads.empty() || !m_waiter)
        return;
    zub_async::Deliver<std::monostate> waiter = std::move(*m_waiter);
    m_waiter.reset();
    lock.unlock();
    std::move(waiter).send(std::monostate {});
}

BlockedSink::Taken BlockedSink::take_or_wait()
{
    std::optional<zub_async::Deliver<std::monostate>> replaced;
    std::unique_lock lock(m_mutex);
    if (!m_loads.empty()) {
        if (m_not_reported > 0) {
            ZUB_DEBUG(LOG_TARGET, "zub-piece-webview: {} blocked loads not reported (backlog full)", m_not_reported);
            m_not_reported = 0;
        }
        return Taken(std::in_place_index<0>, std::exchange(m_loads, {}));
    }
    auto [deliver, wait] = zub_async::oneshot<std::monostate>();
    // An earlier waiter is dropped, completing its wait empty, after the unlock.
    replaced = std::move(m_waiter);
    m_waiter.emplace(std::move(deliver));
    lock.unlock();
    return Taken(std::in_place_index<1>, std::move(wait));
}

std::size_t BlockedSink::waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_loads.size();
}

namespace {

zub_async::Task<void> delivery(std::shared_ptr<BlockedSink> sink, BlockedHandler handler)
{
    for (;;) {
        auto taken = sink->take_or_wait();
        if (auto* batch = std::get_if<0>(&taken)) {
            handler(*batch);
            co_await zub_core::present::sleep(100);
            continue;
        }
        auto woke = co_await std::get<1>(taken);
        if (!woke)
            co_return;
        // Reports that arrive close together form one batch.
        co_await zub_core::present::sleep(100);
    }
}

} // namespace

zub_core::present::TaskHandle deliver_blocked(std::shared_ptr<BlockedSink> sink, BlockedHandler handler)
{
    return zub_core::present::task(delivery(std::move(sink), std::move(handler)));
}

// ---- Rule gate

std::uint64_t RuleGate::begin(std::optional<Action> action)
{
    ++m_generation;
    if (action)
        m_held = std::move(action);
    return m_generation;
}

void RuleGate::finish(std::uint64_t generation)
{
    if (generation != m_generation || !m_held)
        return;
    // Taken out first: the action may begin a new compilation on this gate.
    Action action = std::move(*m_held);
    m_held.reset();
    action();
}

std::optional<RuleGate::Action> RuleGate::redirect(Action action)
{
    if (m_held) {
        m_held = std::move(action);
        return std::nullopt;
    }
    return action;
}

} // namespace zub_piece_webview::content

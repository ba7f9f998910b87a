#pragma once

// A Trigger is a signal without a value: reactions that track it run again
// when it is notified. It is owned by the scope current at its creation.

#include <cstdint>
#include <source_location>

#include <zub_reactive/signal.hpp>

namespace zub_reactive {

class Trigger {
public:
    static Trigger create(std::source_location site = std::source_location::current())
    {
        return Trigger(Signal<std::uint64_t>::new_in(Scope::current(), 0, site));
    }
    // The same, with a fixed creation site inside the runtime.
    static Trigger create_default();

    // Makes the running reaction depend on the trigger; a gone trigger records nothing.
    void track() const { m_counter.track(); }
    // A write of the counter: marks the trackers and schedules a flush. Nothing once the trigger is gone.
    void notify() const
    {
        if (m_counter.is_live())
            m_counter.update([](std::uint64_t& n) { ++n; });
    }

    NodeKey key() const noexcept { return m_counter.key(); }
    const std::source_location& created_at() const noexcept { return m_counter.created_at(); }

private:
    explicit Trigger(Signal<std::uint64_t> counter) noexcept : m_counter(counter) {}
    Signal<std::uint64_t> m_counter;
};

} // namespace zub_reactive

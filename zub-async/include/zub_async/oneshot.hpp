#pragma once

// A one-shot completion carries one value from a producer on any thread to
// the one task that awaits it. The sender either delivers, or is destroyed
// unsent and the receiver gets Dropped; the sender is never told anything.

#include <atomic>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/core.h>

#include <zub_async/task.hpp>
#include <zub_base/result.hpp>

namespace zub_async {

struct Dropped {
    static constexpr std::string_view text() noexcept { return "the completion was dropped before it delivered"; }
    friend bool operator==(const Dropped&, const Dropped&) = default;
};

namespace detail {
template <class T>
struct Slot {
    std::atomic<std::uint32_t> shares { 2 };
    // A failure of an earlier holder leaves the fields as they were; the mutex never poisons.
    std::mutex mutex;
    std::optional<T> value;
    std::optional<Waker> waker;
    bool done = false;

    void release() noexcept
    {
        if (shares.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    // Marks the sender finished and wakes the stored waker after unlocking.
    void finish(std::optional<T>* value_to_store)
    {
        std::optional<Waker> taken;
        {
            std::lock_guard lock(mutex);
            if (value_to_store)
                value = std::move(*value_to_store);
            done = true;
            taken = std::move(waker);
            waker.reset();
        }
        if (taken)
            std::move(*taken).wake();
    }
};
} // namespace detail

template <class T>
class Oneshot;

template <class T>
class Deliver {
public:
    Deliver(Deliver&& other) noexcept : m_slot(std::exchange(other.m_slot, nullptr)) {}
    Deliver& operator=(Deliver&& other) noexcept
    {
        if (this != &other) {
            abandon();
            m_slot = std::exchange(other.m_slot, nullptr);
        }
        return *this;
    }
    Deliver(const Deliver&) = delete;
    Deliver& operator=(const Deliver&) = delete;
    ~Deliver() { abandon(); }

    // Delivers the value and wakes the awaiting task; consumes the sender.
    void send(T value) &&
    {
        auto* slot = std::exchange(m_slot, nullptr);
        if (!slot)
            return;
        std::optional<T> stored(std::move(value));
        slot->finish(&stored);
        slot->release();
    }

private:
    template <class U>
    friend std::pair<Deliver<U>, Oneshot<U>> oneshot();
    explicit Deliver(detail::Slot<T>* slot) noexcept : m_slot(slot) {}
    void abandon() noexcept
    {
        if (auto* slot = std::exchange(m_slot, nullptr)) {
            slot->finish(nullptr);
            slot->release();
        }
    }

    detail::Slot<T>* m_slot;
};

template <class T>
class Oneshot {
public:
    using Output = zub_base::Result<T, Dropped>;

    Oneshot(Oneshot&& other) noexcept : m_slot(std::exchange(other.m_slot, nullptr)) {}
    Oneshot& operator=(Oneshot&& other) noexcept
    {
        if (this != &other) {
            if (m_slot)
                m_slot->release();
            m_slot = std::exchange(other.m_slot, nullptr);
        }
        return *this;
    }
    Oneshot(const Oneshot&) = delete;
    Oneshot& operator=(const Oneshot&) = delete;
    ~Oneshot()
    {
        if (m_slot)
            m_slot->release();
    }

    // Ready with the value once delivered (taking it), ready with Dropped
    // once the sender finished without one; otherwise keeps the waker.
    Poll<Output> poll(Context& cx)
    {
        if (!m_slot)
            return Poll<Output>(std::in_place, zub_base::Err { Dropped {} });
        std::lock_guard lock(m_slot->mutex);
        if (m_slot->value) {
            Poll<Output> out(std::in_place, std::move(*m_slot->value));
            m_slot->value.reset();
            return out;
        }
        if (m_slot->done)
            return Poll<Output>(std::in_place, zub_base::Err { Dropped {} });
        m_slot->waker.emplace(cx.waker()); // replaces (and drops) the earlier one
        return pending;
    }

private:
    template <class U>
    friend std::pair<Deliver<U>, Oneshot<U>> oneshot();
    explicit Oneshot(detail::Slot<T>* slot) noexcept : m_slot(slot) {}

    detail::Slot<T>* m_slot;
};

// A connected pair: the sending half first.
template <class T>
std::pair<Deliver<T>, Oneshot<T>> oneshot()
{
    auto* slot = new detail::Slot<T>;
    return { Deliver<T>(slot), Oneshot<T>(slot) };
}

} // namespace zub_async

template <>
struct fmt::formatter<zub_async::Dropped> : fmt::formatter<std::string_view> {
    template <class Ctx>
    auto format(const zub_async::Dropped& d, Ctx& ctx) const
    {
        return fmt::formatter<std::string_view>::format(d.text(), ctx);
    }
};

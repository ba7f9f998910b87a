#include <zub_async/task.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace zub_async::detail {

struct Parker::Shared {
    std::atomic<std::uint32_t> refs { 1 };
    std::mutex mutex;
    std::condition_variable wakeup;
    bool notified = false;

    void notify()
    {
        {
            std::lock_guard lock(mutex);
            notified = true;
        }
        wakeup.notify_one();
    }
    static void release(std::uintptr_t data) noexcept
    {
        auto* shared = reinterpret_cast<Shared*>(data);
        if (shared->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete shared;
    }
};

namespace {
const WakerVTable parker_vtable = {
    [](std::uintptr_t data) {
        reinterpret_cast<Parker::Shared*>(data)->refs.fetch_add(1, std::memory_order_relaxed);
        return data;
    },
    [](std::uintptr_t data) {
        reinterpret_cast<Parker::Shared*>(data)->notify();
        Parker::Shared::release(data);
    },
    [](std::uintptr_t data) { reinterpret_cast<Parker::Shared*>(data)->notify(); },
    [](std::uintptr_t data) noexcept { Parker::Shared::release(data); },
};
} // namespace

Parker::Parker()
    : m_shared(new Shared)
    , m_waker(&parker_vtable, reinterpret_cast<std::uintptr_t>(m_shared))
{
}

// The waker member drops the parker's own reference.
Parker::~Parker() = default;

void Parker::park()
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->wakeup.wait(lock, [&] { return m_shared->notified; });
    m_shared->notified = false;
}

} // namespace zub_async::detail

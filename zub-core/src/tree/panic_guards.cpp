#include <zub_core/tree/panic_guards.hpp>

#include <atomic>

#include <zub_base/log.hpp>
#include <zub_base/panic.hpp>
#include <zub_reactive/runtime.hpp>

namespace zub_core {

namespace {
std::atomic<ContainedPanicObserver> g_observer { nullptr };
} // namespace

bool set_contained_panic_observer(ContainedPanicObserver observer)
{
    ContainedPanicObserver expected = nullptr;
    return g_observer.compare_exchange_strong(expected, observer, std::memory_order_acq_rel);
}

void notify_contained_panic()
{
    if (ContainedPanicObserver observer = g_observer.load(std::memory_order_acquire))
        observer();
}

void contain_posted_panic(zub_base::UniqueFunction<void()> job)
{
    try {
        job();
    } catch (...) {
        std::string text = zub_base::panic_text(std::current_exception(), "unknown panic");
        ZUB_WARN("zub_core",
                 "a posted main-thread task panicked and was contained — the app continues, but reactive/UI state may "
                 "be inconsistent until the next interaction. Cause: {}",
                 text);
        zub_reactive::recover_from_panic();
        notify_contained_panic();
    }
}

} // namespace zub_core

#include <zub_process/ffi_guard.hpp>

#include <atomic>

#include <zub_base/log.hpp>
#include <zub_base/panic.hpp>

namespace zub_process::ffi_guard {

namespace {
std::atomic<Recovery> g_recovery { nullptr };
} // namespace

bool set_recovery(Recovery recovery)
{
    Recovery expected = nullptr;
    return g_recovery.compare_exchange_strong(expected, recovery, std::memory_order_acq_rel);
}

void report_contained(const std::exception_ptr& payload)
{
    std::string text = zub_base::panic_text(payload, "<non-string panic>");
    ZUB_ERROR("zub_process::ffi_guard", "panic contained at an FFI boundary: {}", text);
    if (Recovery recover = g_recovery.load(std::memory_order_acquire))
        recover();
}

} // namespace zub_process::ffi_guard

#pragma once

// A waker that counts how often it was woken, and where.

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <zub_async/task.hpp>

namespace test_support {

struct WakeCounter {
    std::atomic<int> wakes { 0 };
    std::atomic<int> clones { 0 };
    std::atomic<int> drops { 0 };
};

inline const zub_async::WakerVTable counting_vtable = {
    [](std::uintptr_t data) {
        reinterpret_cast<WakeCounter*>(data)->clones++;
        return data;
    },
    [](std::uintptr_t data) {
        auto* c = reinterpret_cast<WakeCounter*>(data);
        c->wakes++;
        c->drops++;
    },
    [](std::uintptr_t data) { reinterpret_cast<WakeCounter*>(data)->wakes++; },
    [](std::uintptr_t data) noexcept { reinterpret_cast<WakeCounter*>(data)->drops++; },
};

// The counter must outlive every clone of the waker.
inline zub_async::Waker counting_waker(WakeCounter& counter)
{
    return zub_async::Waker(&counting_vtable, reinterpret_cast<std::uintptr_t>(&counter));
}

// Waits until `pred` holds, for at most `limit`; answers whether it came to hold.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace test_support

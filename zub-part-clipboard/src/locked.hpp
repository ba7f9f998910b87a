#pragma once

#include <mutex>

#include <zub_part_clipboard/pasteboard.hpp>

namespace zub_part_clipboard::detail {

// The process-wide lock, created on first use and never destroyed, so
// threads still running at exit can take it.
std::mutex& lock();
// The installed pasteboard; call only with the lock held.
Pasteboard& installed_locked();

// Runs `f` with the installed pasteboard while holding the lock. A panic
// thrown inside releases the lock as it unwinds, so later calls work as usual.
template <class F>
auto with_pasteboard(F&& f)
{
    std::lock_guard guard(lock());
    return f(installed_locked());
}

} // namespace zub_part_clipboard::detail

#pragma once

// The per-window display-frame clock of the main thread. A consumer added for
// a window is called once per display frame of that window until it answers
// stop, is paused or is removed. The clock runs no timer of its own: per
// window it keeps at most one one-shot frame request with the toolkit
// outstanding, and only while the window has an active consumer.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include <zub_base/shared_function.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_core/tree/node_key.hpp>
#include <zub_spec/input.hpp>
#include <zub_spec/node.hpp>

namespace zub_core::frame {

using tree::RNode;
using zub_spec::FrameStamp;

// Seconds as a 64-bit float.
using Duration = std::chrono::duration<double>;

// What a consumer is given for one frame.
struct Frame {
    // The display's target time, when the stamp has one that is finite and
    // not earlier than `timestamp`.
    std::optional<Duration> target {};
    // The stamp's time, never earlier than this consumer's previous frame.
    Duration timestamp {};
    // Since this consumer's previous frame; 0 on its first frame after it was
    // added or resumed, or after the clock was resumed.
    Duration delta {};
    friend bool operator==(const Frame&, const Frame&) = default;
};

enum class FrameFlow : std::uint8_t { Continue, Stop };

using FrameCallback = zub_base::UniqueFunction<FrameFlow(const Frame&)>;
// One-shot: delivers one stamp to the window's consumers.
using Tick = zub_base::UniqueFunction<void(const FrameStamp&)>;
// One-shot: cancels an outstanding native frame request.
using Cancel = zub_base::UniqueFunction<void()>;
// Asks the platform for one frame of the window; answers the request's cancel closure.
using FrameRequester = zub_base::SharedFunction<std::optional<Cancel>(RNode window, Tick tick)>;

// Owns one consumer: dropping or cancelling the handle removes it. A handle
// whose consumer is gone (removed, or its window forgotten) does nothing.
class FrameHandle {
public:
    FrameHandle() noexcept = default;
    explicit FrameHandle(std::uint64_t id) noexcept : m_id(id) {}
    FrameHandle(FrameHandle&& other) noexcept : m_id(other.release()) {}
    FrameHandle& operator=(FrameHandle&& other) noexcept;
    FrameHandle(const FrameHandle&) = delete;
    FrameHandle& operator=(const FrameHandle&) = delete;
    ~FrameHandle();

    void pause() const;
    void resume() const;
    void cancel();
    // False for a removed consumer and for one that answered stop or is paused.
    bool is_active() const;
    // Hands the consumer to the current reactive scope: it lives until that
    // scope is disposed, and is removed at once when the scope is already gone.
    void in_scope() &&;

    std::uint64_t id() const noexcept { return m_id; }

private:
    std::uint64_t release() noexcept { return std::exchange(m_id, 0); }
    std::uint64_t m_id = 0;
};

// Adds an active consumer of the window and requests its first frame.
[[nodiscard]] FrameHandle add_frame_consumer(RNode window, FrameCallback callback);

// The launch sequence installs the requester; until then nothing is requested.
void install_frame_requester(FrameRequester requester);

// Requests the window's next frame when it needs one.
void arm(RNode window);
// Stops (true) or restarts (false) all frame delivery of this thread.
void suspend(bool flag);
// Background suspends the clock; becoming active or entering the foreground resumes it.
void lifecycle(zub_spec::Lifecycle phase);
// Drops the consumers and the request of a window that is being torn down.
void forget_window(RNode window);
void remove(std::uint64_t id);
void remove_frame_consumer(std::uint64_t id);
// The number of active consumers.
std::size_t frame_consumer_count();

// Seconds since a process-wide origin fixed at its first use.
double now_secs();
// Whole seconds from the first to the last delivered stamp; none before the first.
std::optional<std::uint64_t> uptime_secs();

} // namespace zub_core::frame

// The toolkit's side: it registers the one-shot callback of each request and
// delivers the display's stamp to it by id.
namespace zub_core::frame::native {

using Callback = zub_base::UniqueFunction<void(const FrameStamp&)>;

// Issues the next id (the first is 1) and stores the callback under it.
std::uint64_t register_callback(Callback callback);
// Calls and forgets the callback stored under the id, with panics contained;
// an id with none stored (cancelled, already delivered) is ignored.
void deliver(std::uint64_t id, const FrameStamp& stamp);
// Forgets the callback stored under the id without calling it.
void cancel(std::uint64_t id);

} // namespace zub_core::frame::native

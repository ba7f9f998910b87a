#include <zub_core/frame/frame.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include <zub_base/saturate.hpp>
#include <zub_process/ffi_guard.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_spec/image.hpp>

#include "tree/thread_state.hpp"

namespace zub_core::frame {

namespace {

constexpr std::string_view MODULE = "zub_core::frame";

// Shared so that a frame can call it after the tables were let go; `running`
// tells a consumer that re-entered the clock from inside its own callback.
struct CallbackCell {
    FrameCallback fn;
    bool running = false;
};
using SharedCallback = std::shared_ptr<CallbackCell>;

struct Consumer {
    std::optional<double> last;
    RNode window;
    SharedCallback callback;
    // Raised on every pause, resume, suspend and restart: a frame prepared
    // under an older epoch is not delivered.
    std::uint64_t epoch = 0;
    bool active = true;
};

struct Source {
    Cancel cancel;
    // Raised on every arming and disarming: a frame of an older request is stale.
    std::uint64_t epoch = 0;
    bool armed = false;
    bool ticking = false;
};

struct Driver {
    // Ordered by id, which is registration order.
    std::map<std::uint64_t, Consumer> consumers;
    std::map<RNode, Source> sources;
    FrameRequester requester;
    std::uint64_t next_id = 1;
    bool suspended = false;
};

struct NativeCallbacks {
    std::uint64_t last = 0;
    std::unordered_map<std::uint64_t, native::Callback> table;
};

struct State {
    Driver driver;
    // First and last timestamp delivered on this thread.
    std::optional<std::pair<double, double>> stamps;
    NativeCallbacks native;
};

State& state() { return detail::ThreadState<State>::get(MODULE); }
Driver& driver() { return state().driver; }

bool has_active_consumer(const Driver& d, RNode window)
{
    return std::any_of(d.consumers.begin(), d.consumers.end(),
                       [&](const auto& entry) { return entry.second.window == window && entry.second.active; });
}

// A duration is made from float seconds that are finite and not negative.
bool usable_time(double seconds) { return seconds >= 0 && seconds < 18446744073709551616.0; }

void reconcile(RNode window)
{
    Cancel cancel;
    {
        Driver& d = driver();
        if (!d.suspended && has_active_consumer(d, window))
            return;
        auto it = d.sources.find(window);
        if (it == d.sources.end())
            return;
        ++it->second.epoch;
        it->second.armed = false;
        cancel = std::move(it->second.cancel);
    }
    if (cancel)
        cancel();
}

void reconcile_and_arm(RNode window)
{
    reconcile(window);
    arm(window);
}

void set_active(std::uint64_t id, bool flag)
{
    RNode window;
    {
        Driver& d = driver();
        auto it = d.consumers.find(id);
        if (it == d.consumers.end())
            return;
        Consumer& consumer = it->second;
        if (consumer.active != flag) {
            consumer.active = flag;
            ++consumer.epoch;
            consumer.last.reset();
        }
        window = consumer.window;
    }
    reconcile_and_arm(window);
}

void remove_from(State& s, std::uint64_t id)
{
    SharedCallback callback;
    RNode window;
    {
        auto it = s.driver.consumers.find(id);
        if (it == s.driver.consumers.end())
            return;
        window = it->second.window;
        callback = std::move(it->second.callback);
        s.driver.consumers.erase(it);
    }
    // Dropped outside the table: the callback may own other handles.
    callback.reset();
    reconcile_and_arm(window);
}

// For drops and scope cleanups, which may run while the thread ends.
void remove_quietly(std::uint64_t id)
{
    if (State* s = detail::ThreadState<State>::get_or_null())
        remove_from(*s, id);
}

struct Collected {
    std::uint64_t id;
    std::uint64_t epoch;
    SharedCallback callback;
};

// Step a of a frame: the consumer's Frame, or none when it is not to be called.
std::optional<Frame> prepare(const Collected& entry, const FrameStamp& stamp)
{
    Driver& d = driver();
    if (d.suspended)
        return std::nullopt;
    auto it = d.consumers.find(entry.id);
    if (it == d.consumers.end() || !it->second.active || it->second.epoch != entry.epoch)
        return std::nullopt;
    Consumer& consumer = it->second;
    Frame frame;
    double time = stamp.timestamp;
    if (!consumer.last) {
        frame.timestamp = Duration(time);
    } else {
        time = std::max(time, *consumer.last);
        frame.timestamp = Duration(time);
        frame.delta = Duration(time - *consumer.last);
    }
    consumer.last = time;
    if (stamp.target && std::isfinite(*stamp.target) && *stamp.target >= time)
        frame.target = Duration(*stamp.target);
    return frame;
}

// Step c: a consumer that stopped stays registered, inactive, until its handle goes.
void stop_consumer(const Collected& entry)
{
    Driver& d = driver();
    auto it = d.consumers.find(entry.id);
    if (it != d.consumers.end() && it->second.epoch == entry.epoch) {
        it->second.active = false;
        it->second.last.reset();
    }
}

void clear_ticking(RNode window)
{
    Driver& d = driver();
    auto it = d.sources.find(window);
    if (it != d.sources.end())
        it->second.ticking = false;
}

FrameFlow call_consumer(const Collected& entry, const Frame& frame)
{
    CallbackCell& cell = *entry.callback;
    if (cell.running || !cell.fn)
        return FrameFlow::Stop;
    struct Running {
        CallbackCell& cell;
        ~Running() { cell.running = false; }
    } running { cell };
    cell.running = true;
    return cell.fn(frame);
}

void tick(RNode window, std::uint64_t epoch, const FrameStamp& stamp)
{
    State& s = state();
    // Stamps are kept even when the frame turns out stale.
    if (s.stamps)
        s.stamps->second = stamp.timestamp;
    else
        s.stamps.emplace(stamp.timestamp, stamp.timestamp);

    // The window's armed request is spent; a usable stamp collects its active consumers.
    std::vector<Collected> collected;
    Cancel spent;
    {
        Driver& d = s.driver;
        auto it = d.sources.find(window);
        if (it != d.sources.end() && it->second.armed && it->second.epoch == epoch) {
            Source& source = it->second;
            source.armed = false;
            spent = std::move(source.cancel);
            if (usable_time(stamp.timestamp)) {
                source.ticking = true;
                for (auto& [id, consumer] : d.consumers)
                    if (consumer.window == window && consumer.active)
                        collected.push_back({ id, consumer.epoch, consumer.callback });
            }
        }
    }
    spent = nullptr;

    // Each collected consumer gets its frame inside one batch; one that answers Stop stops.
    const Collected* current = nullptr;
    try {
        zub_reactive::batch([&] {
            for (const Collected& entry : collected) {
                std::optional<Frame> frame = prepare(entry, stamp);
                if (!frame)
                    continue;
                current = &entry;
                FrameFlow flow = call_consumer(entry, *frame);
                current = nullptr;
                if (flow == FrameFlow::Stop)
                    stop_consumer(entry);
            }
        });
        zub_reactive::flush_now();
    } catch (...) {
        // The guard that called us contains the panic. The clock stays
        // usable: the consumer that panicked counts as stopped, so that it
        // does not panic again on every frame, and the window's other
        // consumers keep their frames.
        if (current)
            stop_consumer(*current);
        clear_ticking(window);
        reconcile_and_arm(window);
        throw;
    }

    // The window stops ticking and arms its next frame when a consumer still wants one.
    clear_ticking(window);
    reconcile_and_arm(window);
}

} // namespace

FrameHandle& FrameHandle::operator=(FrameHandle&& other) noexcept
{
    if (this != &other) {
        std::uint64_t old = std::exchange(m_id, other.release());
        if (old)
            remove_quietly(old);
    }
    return *this;
}

FrameHandle::~FrameHandle()
{
    if (m_id)
        remove_quietly(m_id);
}

void FrameHandle::pause() const
{
    if (m_id)
        set_active(m_id, false);
}

void FrameHandle::resume() const
{
    if (m_id)
        set_active(m_id, true);
}

void FrameHandle::cancel()
{
    if (std::uint64_t id = release())
        remove(id);
}

bool FrameHandle::is_active() const
{
    if (!m_id)
        return false;
    const Driver& d = driver();
    auto it = d.consumers.find(m_id);
    return it != d.consumers.end() && it->second.active;
}

void FrameHandle::in_scope() &&
{
    std::uint64_t id = release();
    if (!id)
        return;
    zub_reactive::Scope scope = zub_reactive::Scope::current();
    if (!scope.is_alive()) {
        remove(id);
        return;
    }
    scope.on_cleanup([id] { remove_quietly(id); });
}

FrameHandle add_frame_consumer(RNode window, FrameCallback callback)
{
    std::uint64_t id;
    {
        Driver& d = driver();
        id = d.next_id++;
        Consumer consumer;
        consumer.window = window;
        consumer.callback = std::make_shared<CallbackCell>(CallbackCell { std::move(callback), false });
        d.consumers.emplace(id, std::move(consumer));
    }
    FrameHandle handle(id);
    arm(window);
    return handle;
}

void install_frame_requester(FrameRequester requester)
{
    std::swap(driver().requester, requester);
}

void arm(RNode window)
{
    FrameRequester requester;
    std::uint64_t epoch;
    {
        Driver& d = driver();
        // Nothing is asked while suspended, without a requester, or with no active consumer.
        if (d.suspended || !d.requester || !has_active_consumer(d, window))
            return;
        // A request already out or a tick under way brings this frame along.
        Source& source = d.sources[window];
        if (source.armed || source.ticking)
            return;
        // A new epoch tells this request's tick from a stale one.
        epoch = ++source.epoch;
        source.armed = true;
        requester = d.requester;
    }
    // The request is made outside the state, since the requester may call back.
    std::optional<Cancel> answered = requester(
        window, Tick([window, epoch](const FrameStamp& stamp) { tick(window, epoch, stamp); }));
    Cancel cancel = answered ? std::move(*answered) : Cancel();
    Cancel replaced;
    {
        Driver& d = driver();
        auto it = d.sources.find(window);
        if (it != d.sources.end() && it->second.armed && it->second.epoch == epoch) {
            replaced = std::exchange(it->second.cancel, std::move(cancel));
            cancel = nullptr;
        }
    }
    // A request that was delivered or disarmed while the requester ran (a
    // toolkit may answer before the call returns) has nothing left to cancel
    // in the source; cancelling it here keeps no stale request outstanding.
    if (cancel)
        cancel();
}

void suspend(bool flag)
{
    std::set<RNode> windows;
    {
        Driver& d = driver();
        if (d.suspended == flag)
            return;
        d.suspended = flag;
        for (auto& [id, consumer] : d.consumers) {
            consumer.last.reset();
            ++consumer.epoch;
            windows.insert(consumer.window);
        }
        for (const auto& entry : d.sources)
            windows.insert(entry.first);
    }
    for (RNode window : windows)
        reconcile_and_arm(window);
}

void lifecycle(zub_spec::Lifecycle phase)
{
    using zub_spec::Lifecycle;
    switch (phase) {
    case Lifecycle::DidBecomeActive:
    case Lifecycle::WillEnterForeground:
        suspend(false);
        break;
    case Lifecycle::DidEnterBackground:
        suspend(true);
        break;
    default:
        break;
    }
}

void forget_window(RNode window)
{
    std::vector<SharedCallback> callbacks;
    Cancel cancel;
    {
        Driver& d = driver();
        for (auto it = d.consumers.begin(); it != d.consumers.end();) {
            if (it->second.window == window) {
                callbacks.push_back(std::move(it->second.callback));
                it = d.consumers.erase(it);
            } else {
                ++it;
            }
        }
        auto source = d.sources.find(window);
        if (source != d.sources.end()) {
            cancel = std::move(source->second.cancel);
            d.sources.erase(source);
        }
    }
    callbacks.clear();
    if (cancel)
        cancel();
}

void remove(std::uint64_t id) { remove_from(state(), id); }

void remove_frame_consumer(std::uint64_t id) { remove(id); }

std::size_t frame_consumer_count()
{
    const Driver& d = driver();
    return static_cast<std::size_t>(
        std::count_if(d.consumers.begin(), d.consumers.end(), [](const auto& entry) { return entry.second.active; }));
}

double now_secs() { return zub_spec::frame_timestamp(); }

std::optional<std::uint64_t> uptime_secs()
{
    const State& s = state();
    if (!s.stamps)
        return std::nullopt;
    return zub_base::saturating_cast<std::uint64_t>(std::max(0.0, s.stamps->second - s.stamps->first));
}

} // namespace zub_core::frame

namespace zub_core::frame::native {

namespace {

// The callback stored under the id, taken out of the table.
Callback take(std::uint64_t id)
{
    NativeCallbacks& n = state().native;
    auto it = n.table.find(id);
    if (it == n.table.end())
        return {};
    Callback callback = std::move(it->second);
    n.table.erase(it);
    return callback;
}

} // namespace

std::uint64_t register_callback(Callback callback)
{
    Callback dropped;
    std::uint64_t id;
    {
        NativeCallbacks& n = state().native;
        // Ids are never 0.
        if (++n.last == 0)
            ++n.last;
        id = n.last;
        dropped = std::exchange(n.table[id], std::move(callback));
    }
    return id;
}

void deliver(std::uint64_t id, const FrameStamp& stamp)
{
    if (Callback callback = take(id))
        zub_process::ffi_guard::contain([&] { callback(stamp); });
}

void cancel(std::uint64_t id)
{
    // Dropped here, outside the table: it may own other handles.
    Callback dropped = take(id);
}

} // namespace zub_core::frame::native

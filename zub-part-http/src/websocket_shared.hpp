#pragma once

// The state one WebSocket connection shares between the transport's event
// sink and the user's handles, guarded as a whole by one mutex. Nothing is
// called while the mutex is held.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zub_base/unique_function.hpp>
#include <zub_part_http/websocket.hpp>

namespace zub_part_http {

struct ClientInner;
struct Request;

using ConnectCompletion = zub_base::UniqueFunction<void(ConnectResult)>;

struct WsShared : std::enable_shared_from_this<WsShared> {
    enum class End { None, Closed, Error };

    std::mutex mutex;
    std::deque<Message> inbox;
    End end = End::None;
    std::optional<HttpError> end_error;
    std::optional<zub_async::Waker> waker;
    MessageCallback callback;
    std::uint32_t credit = 0;
    bool end_delivered = false;
    bool draining = false;
    std::vector<std::pair<Message, WsCompletion>> queued_sends;
    std::optional<std::string> protocol;
    std::optional<std::pair<std::uint16_t, std::string>> pending_close;
    std::shared_ptr<Socket> socket;
    std::optional<ConnectCompletion> completion;
    std::uint32_t pending_demand = 0;
    bool opened = false;
    bool finished = false;

    static std::shared_ptr<WsShared> open(const ClientInner& client, const Request& request, ConnectCompletion completion);
    void on_event(WsEvent event);
    void drain();
    std::shared_ptr<Socket> socket_ref();

    // Under the lock: keeps the window of queued plus requested messages
    // full. Answers how many to ask the socket for (with `demand_from` set),
    // or 0 when nothing is due or the demand waits for the socket.
    std::uint32_t top_up(std::shared_ptr<Socket>& demand_from);
    // Under the lock: the next item for a consumer, if one is due.
    std::optional<WsItem> take_locked();
};

} // namespace zub_part_http

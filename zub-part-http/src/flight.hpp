#pragma once

// One exchange: the state machine that carries a request across redirects
// and authentication retries to the end of its response body. All state sits
// behind one mutex; every decision produces Actions that run after unlocking,
// so no transport, hook, timer or waker is ever called with the lock held.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include <zub_async/task.hpp>
#include <zub_async/timer.hpp>
#include <zub_part_http/client.hpp>

namespace zub_url {
class Url;
}

namespace zub_part_http {

using OnHead = zub_base::UniqueFunction<void(StreamingResult)>;
using BodyCallback = zub_base::UniqueFunction<bool(BodyItem)>;

namespace action {
struct Demand {
    std::shared_ptr<Transfer> transfer;
    std::uint32_t count;
};
struct AnswerQuestion {
    std::shared_ptr<Transfer> transfer;
    std::uint64_t id;
    Answer answer;
};
struct CancelTransfer {
    std::shared_ptr<Transfer> transfer;
};
struct StartExchange {};
struct DeliverHead {
    OnHead on_head;
    Head head;
};
struct DeliverError {
    OnHead on_head;
    HttpError error;
};
struct Wake {
    zub_async::Waker waker;
};
struct Drain {};
struct AskRedirect {
    RedirectHook hook;
    Hop hop;
    std::uint64_t id;
};
struct AskChallenge {
    ChallengeHook hook;
    Challenge challenge;
    std::uint64_t id;
};
struct AskTrust {
    TrustHook hook;
    ServerTrust trust;
    std::uint64_t id;
};
struct Unschedule {
    zub_async::TimerId timer;
};
struct Progress {
    ProgressFn callback;
    std::uint64_t sent;
    std::optional<std::uint64_t> expected;
};
} // namespace action

using Action = std::variant<action::Demand, action::AnswerQuestion, action::CancelTransfer, action::StartExchange,
                            action::DeliverHead, action::DeliverError, action::Wake, action::Drain, action::AskRedirect,
                            action::AskChallenge, action::AskTrust, action::Unschedule, action::Progress>;
using Actions = std::vector<Action>;

namespace asked {
struct Redirect {
    Request next;
    Head head;
};
struct ClientChallenge {
    Challenge challenge;
    ParsedChallenge parsed;
    Request request;
    Head head;
};
struct TransportChallenge {
    std::uint64_t transport_id;
};
struct TransportTrust {
    std::uint64_t transport_id;
};
} // namespace asked

struct AskedEntry {
    std::variant<asked::Redirect, asked::ClientChallenge, asked::TransportChallenge, asked::TransportTrust> what;
    std::uint64_t id;
    std::optional<zub_async::TimerId> timer;
};

struct PendingOp {
    std::variant<std::uint32_t, std::pair<std::uint64_t, Answer>> op; // a demand, or an answer
};

struct Inbox {
    std::deque<Bytes> queue;
    std::optional<std::optional<HttpError>> end; // set: ended; inner none: success
    std::optional<zub_async::Waker> waker;
    std::optional<BodyCallback> callback;
    std::uint32_t credit = 0;
    bool end_delivered = false;
    bool paused = false;
    bool draining = false;
};

enum class Phase { AwaitingHead, InBody, Finished };

struct FlightState {
    std::optional<std::uint64_t> expected_length;
    std::optional<zub_async::TimerId> total_timer;
    std::optional<Metrics> metrics;
    Request request;
    std::vector<PendingOp> pending_ops;
    Inbox inbox;
    std::vector<AskedEntry> asked;
    std::optional<RememberedCredential> credential_to_remember;
    std::uint64_t generation = 0;
    std::shared_ptr<Transfer> transfer;
    std::optional<OnHead> on_head;
    std::uint64_t received = 0;
    std::uint64_t next_question_id = 1;
    std::uint32_t redirects_followed = 0;
    std::uint32_t auth_attempts = 0;
    bool transfer_ended = false;
    bool challenge_defaulted = false;
    // The response carries no body whatever its length header says (HEAD, 204, 304).
    bool bodiless = false;
    Phase phase = Phase::AwaitingHead;
};

class Flight : public std::enable_shared_from_this<Flight> {
public:
    static std::shared_ptr<Flight> start(const ClientInner& client, Request request, OnHead on_head);

    void cancel();
    void fail_now(HttpError error);
    void on_event(std::uint64_t generation, Event event);
    void resolve(std::uint64_t id, QuestionResolution resolution);
    void register_timer(std::uint64_t id);
    void run(Actions actions);

    // The body side.
    zub_async::Poll<BodyItem> poll_next(zub_async::Context& cx);
    void drain();
    void finish_body();
    void pause();
    void resume();
    void set_body_callback(BodyCallback callback);
    std::optional<std::uint64_t> expected_length();
    std::uint64_t received();
    std::optional<Metrics> metrics();
    // What collecting this exchange's body may hold, and whether it answers a HEAD.
    std::size_t body_limit() const { return m_client->body_limit; }
    bool head_request();

    explicit Flight(std::shared_ptr<ClientInner> client, Request request, OnHead on_head);

private:
    void start_exchange();

    // With the lock held; each appends to `out`.
    void fail(HttpError error, Actions& out);
    void teardown(Actions& out);
    void answer(std::uint64_t id, Answer answer, Actions& out);
    void demand(std::uint32_t count, Actions& out);
    std::uint64_t register_question(AskedEntry entry);
    void replace_exchange(Request request, Actions& out);
    void begin_body(Head head, Actions& out);
    void deliver(Head head, Actions& out);
    void wake_reader(Actions& out);
    void top_up(Actions& out);
    void head_arrived(event::Head head, Actions& out);
    void question(Question q, std::uint64_t transport_id, Actions& out);
    void answer_challenge(const ParsedChallenge& chosen, const Challenge& challenge, const zub_url::Url& url,
                          Resolution resolution, Head head, Actions& out);
    std::optional<BodyItem> take_item();
    // How a body that the transport reported complete ends: success, or an
    // error when fewer or more bytes arrived than the head announced.
    std::optional<HttpError> checked_end() const;

    std::shared_ptr<ClientInner> m_client;
    std::mutex m_mutex;
    FlightState m_state;
};

} // namespace zub_part_http

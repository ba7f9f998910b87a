#include "flight.hpp"

#include <algorithm>

#include <zub_url/url.hpp>

namespace zub_part_http {

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::uint16_t default_port(std::string_view scheme)
{
    if (scheme == "ws" || scheme == "http")
        return 80;
    if (scheme == "wss" || scheme == "https")
        return 443;
    if (scheme == "ftp")
        return 21;
    return 0;
}

Resolution to_auth_resolution(const QuestionResolution& r)
{
    switch (r.kind) {
    case QuestionResolution::Kind::Credentials: return { Resolution::Credentials { r.user, r.password } };
    case QuestionResolution::Kind::Bearer: return { Resolution::Bearer { r.token } };
    case QuestionResolution::Kind::Cancel: return { Resolution::Cancel {} };
    default: return {};
    }
}

bool same_realm(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a == b; }

// The request for the next hop of a redirect.
Request redirect_request(const Request& request, std::uint16_t status, const zub_url::Url& from, const zub_url::Url& to)
{
    Request next = request;
    next.url = std::string(to.href());
    bool to_get = ((status == 301 || status == 302) && request.method == Method::Post)
        || (status == 303 && request.method != Method::Head);
    if (to_get) {
        next.method = Method::Get;
        next.body = Payload {};
        std::erase_if(next.headers, [](const Header& h) {
            return header_name_eq(h.first, "Content-Type") || header_name_eq(h.first, "Content-Length");
        });
    }
    if (from.origin() != to.origin() || from.origin() == "null") {
        std::erase_if(next.headers, [](const Header& h) {
            return header_name_eq(h.first, "authorization") || header_name_eq(h.first, "proxy-authorization")
                || header_name_eq(h.first, "cookie");
        });
    }
    return next;
}

} // namespace

Flight::Flight(std::shared_ptr<ClientInner> client, Request request, OnHead on_head)
    : m_client(std::move(client))
{
    m_state.request = std::move(request);
    m_state.on_head = std::move(on_head);
}

std::shared_ptr<Flight> Flight::start(const ClientInner& client, Request request, OnHead on_head)
{
    auto snapshot = client.snapshot(request);
    auto limit = request.deadline ? request.deadline : snapshot->total_timeout;
    const Capabilities& caps = snapshot->capabilities;
    bool refused = (snapshot->on_redirect && !caps.manual_redirects && snapshot->redirects.kind == Redirects::Kind::Follow)
        || ((!snapshot->trust.empty() || snapshot->on_server_trust) && !caps.server_trust)
        || (snapshot->identity && !caps.client_identity) || !snapshot->transport;
    auto flight = std::make_shared<Flight>(snapshot, std::move(request), std::move(on_head));
    if (refused) {
        flight->fail_now(HttpError::unsupported());
        return flight;
    }
    if (limit) {
        std::weak_ptr<Flight> weak = flight;
        auto on_limit = [weak] {
            if (auto f = weak.lock())
                f->fail_now(HttpError::timed_out());
        };
        if (snapshot->clock) {
            snapshot->clock->schedule(*limit, on_limit);
        } else {
            auto id = zub_async::schedule(*limit, on_limit);
            std::lock_guard lock(flight->m_mutex);
            flight->m_state.total_timer = id;
        }
    }
    flight->start_exchange();
    return flight;
}

void Flight::start_exchange()
{
    Request request;
    std::uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        if (m_state.phase == Phase::Finished)
            return;
        request = m_state.request;
        generation = m_state.generation;
    }
    auto prepared = m_client->prepare(request, false);
    if (prepared.is_error()) {
        fail_now(prepared.error());
        return;
    }
    std::shared_ptr<Flight> self = shared_from_this();
    EventSink sink = [self, generation](Event event) { self->on_event(generation, std::move(event)); };
    std::shared_ptr<Transfer> transfer = m_client->transport->start(std::move(prepared).value(), sink);
    Actions actions;
    {
        std::lock_guard lock(m_mutex);
        if (m_state.generation != generation || m_state.transfer_ended || m_state.phase == Phase::Finished) {
            actions.push_back(action::CancelTransfer { transfer });
        } else {
            for (auto& op : m_state.pending_ops) {
                if (auto* count = std::get_if<std::uint32_t>(&op.op))
                    actions.push_back(action::Demand { transfer, *count });
                else {
                    auto& [id, ans] = std::get<std::pair<std::uint64_t, Answer>>(op.op);
                    actions.push_back(action::AnswerQuestion { transfer, id, std::move(ans) });
                }
            }
            m_state.pending_ops.clear();
            m_state.transfer = transfer;
        }
    }
    run(std::move(actions));
}

void Flight::run(Actions actions)
{
    for (Action& a : actions) {
        std::visit(Overloaded {
                       [](action::Demand& d) {
                           if (d.transfer)
                               d.transfer->demand(d.count);
                       },
                       [](action::AnswerQuestion& q) {
                           if (q.transfer)
                               q.transfer->answer(q.id, std::move(q.answer));
                       },
                       [](action::CancelTransfer& c) {
                           if (c.transfer)
                               c.transfer->cancel();
                       },
                       [this](action::StartExchange&) { start_exchange(); },
                       [this](action::DeliverHead& d) {
                           d.on_head(Streaming(std::move(d.head), Body(shared_from_this(), false)));
                       },
                       [](action::DeliverError& d) { d.on_head(zub_base::Err { std::move(d.error) }); },
                       [](action::Wake& w) { std::move(w.waker).wake(); },
                       [this](action::Drain&) { drain(); },
                       [this](action::AskRedirect& a) {
                           register_timer(a.id);
                           a.hook(std::move(a.hop), RedirectReply(ReplyGrip(weak_from_this(), a.id)));
                       },
                       [this](action::AskChallenge& a) {
                           register_timer(a.id);
                           a.hook(std::move(a.challenge), ChallengeReply(ReplyGrip(weak_from_this(), a.id)));
                       },
                       [this](action::AskTrust& a) {
                           register_timer(a.id);
                           a.hook(std::move(a.trust), TrustReply(ReplyGrip(weak_from_this(), a.id)));
                       },
                       [](action::Unschedule& u) { zub_async::unschedule(u.timer); },
                       [](action::Progress& p) { p.callback(p.sent, p.expected); },
                   },
                   a);
    }
}

void Flight::fail_now(HttpError error)
{
    Actions actions;
    {
        std::lock_guard lock(m_mutex);
        fail(std::move(error), actions);
    }
    run(std::move(actions));
}

void Flight::fail(HttpError error, Actions& out)
{
    switch (m_state.phase) {
    case Phase::AwaitingHead:
        m_state.phase = Phase::Finished;
        teardown(out);
        if (m_state.on_head) {
            out.push_back(action::DeliverError { std::move(*m_state.on_head), std::move(error) });
            m_state.on_head.reset();
        }
        break;
    case Phase::InBody:
        if (m_state.transfer)
            out.push_back(action::CancelTransfer { std::move(m_state.transfer) });
        m_state.transfer.reset();
        if (!m_state.inbox.end && !m_state.inbox.end_delivered)
            m_state.inbox.end = std::optional<HttpError>(std::move(error));
        wake_reader(out);
        break;
    case Phase::Finished:
        break;
    }
}

void Flight::teardown(Actions& out)
{
    if (m_state.transfer)
        out.push_back(action::CancelTransfer { std::move(m_state.transfer) });
    m_state.transfer.reset();
    m_state.pending_ops.clear();
    for (auto& entry : m_state.asked)
        if (entry.timer)
            out.push_back(action::Unschedule { *entry.timer });
    m_state.asked.clear();
    if (m_state.total_timer)
        out.push_back(action::Unschedule { *m_state.total_timer });
    m_state.total_timer.reset();
}

void Flight::cancel()
{
    std::optional<zub_async::Waker> waker;
    std::optional<OnHead> on_head;
    std::optional<BodyCallback> callback;
    Actions actions;
    {
        std::lock_guard lock(m_mutex);
        if (m_state.phase == Phase::Finished)
            return;
        m_state.phase = Phase::Finished;
        m_state.inbox.end_delivered = true;
        m_state.inbox.end.reset();
        m_state.inbox.queue.clear();
        waker = std::move(m_state.inbox.waker);
        m_state.inbox.waker.reset();
        teardown(actions);
        on_head = std::move(m_state.on_head);
        m_state.on_head.reset();
        callback = std::move(m_state.inbox.callback);
        m_state.inbox.callback.reset();
    }
    if (waker)
        std::move(*waker).wake();
    on_head.reset();
    callback.reset();
    run(std::move(actions));
}

void Flight::answer(std::uint64_t id, Answer ans, Actions& out)
{
    if (m_state.transfer)
        out.push_back(action::AnswerQuestion { m_state.transfer, id, std::move(ans) });
    else if (!m_state.transfer_ended)
        m_state.pending_ops.push_back({ std::pair<std::uint64_t, Answer> { id, std::move(ans) } });
}

void Flight::demand(std::uint32_t count, Actions& out)
{
    if (m_state.transfer)
        out.push_back(action::Demand { m_state.transfer, count });
    else if (!m_state.transfer_ended)
        m_state.pending_ops.push_back({ count });
}

std::uint64_t Flight::register_question(AskedEntry entry)
{
    entry.id = m_state.next_question_id++;
    std::uint64_t id = entry.id;
    m_state.asked.push_back(std::move(entry));
    return id;
}

void Flight::register_timer(std::uint64_t id)
{
    std::weak_ptr<Flight> weak = weak_from_this();
    auto timer = zub_async::schedule(m_client->question_timeout, [weak, id] {
        if (auto f = weak.lock())
            f->resolve(id, QuestionResolution::of(QuestionResolution::Kind::Default));
    });
    bool stored = false;
    {
        std::lock_guard lock(m_mutex);
        for (auto& entry : m_state.asked)
            if (entry.id == id) {
                entry.timer = timer;
                stored = true;
            }
    }
    if (!stored)
        zub_async::unschedule(timer);
}

void Flight::replace_exchange(Request request, Actions& out)
{
    if (m_state.transfer)
        out.push_back(action::CancelTransfer { std::move(m_state.transfer) });
    m_state.transfer.reset();
    ++m_state.generation;
    m_state.transfer_ended = false;
    m_state.pending_ops.clear();
    m_state.inbox.queue.clear();
    m_state.inbox.credit = 0;
    m_state.inbox.end.reset();
    m_state.inbox.end_delivered = false;
    m_state.received = 0;
    m_state.request = std::move(request);
    m_state.phase = Phase::AwaitingHead;
    out.push_back(action::StartExchange {});
}

void Flight::wake_reader(Actions& out)
{
    if (m_state.inbox.callback) {
        out.push_back(action::Drain {});
    } else if (m_state.inbox.waker) {
        out.push_back(action::Wake { std::move(*m_state.inbox.waker) });
        m_state.inbox.waker.reset();
    }
}

void Flight::top_up(Actions& out)
{
    Inbox& in = m_state.inbox;
    if (in.paused || in.end || in.end_delivered)
        return;
    std::uint32_t queued = static_cast<std::uint32_t>(std::min<std::size_t>(in.queue.size(), 4));
    if (queued + in.credit <= 2) {
        std::uint32_t n = 4 - (queued + in.credit);
        in.credit = 4 - queued;
        demand(n, out);
    }
}

void Flight::begin_body(Head head, Actions& out)
{
    m_state.phase = Phase::InBody;
    m_state.expected_length = head.expected_length;
    m_state.bodiless = m_state.request.method == Method::Head || head.status == 204 || head.status == 304;
    if (m_state.on_head) {
        out.push_back(action::DeliverHead { std::move(*m_state.on_head), std::move(head) });
        m_state.on_head.reset();
    }
    top_up(out);
    if (m_state.transfer_ended) {
        if (!m_state.inbox.end && !m_state.inbox.end_delivered)
            m_state.inbox.end.emplace(checked_end());
        wake_reader(out);
    }
}

std::optional<HttpError> Flight::checked_end() const
{
    if (m_state.bodiless || !m_state.expected_length || m_state.received == *m_state.expected_length)
        return std::nullopt;
    std::string counts = std::to_string(m_state.received) + " of " + std::to_string(*m_state.expected_length) + " bytes";
    if (m_state.received < *m_state.expected_length)
        return HttpError::incomplete_body(counts + " arrived");
    return HttpError::incomplete_body(counts + " announced arrived, more than its length");
}

void Flight::deliver(Head head, Actions& out)
{
    if (m_state.credential_to_remember) {
        RememberedCredential credential = std::move(*m_state.credential_to_remember);
        m_state.credential_to_remember.reset();
        if (head.status != 401 && head.status != 407) {
            std::lock_guard lock(*m_client->auth_mutex);
            auto& memory = *m_client->auth_memory;
            std::erase_if(memory, [&](const RememberedCredential& c) {
                return c.origin == credential.origin && same_realm(c.realm, credential.realm);
            });
            memory.push_back(std::move(credential));
        }
    }
    begin_body(std::move(head), out);
}

void Flight::on_event(std::uint64_t generation, Event event)
{
    Actions actions;
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_state.generation || m_state.phase == Phase::Finished)
            return;
        std::visit(Overloaded {
                       [&](event::Head& h) { head_arrived(std::move(h), actions); },
                       [&](event::Data& d) {
                           bool awaiting_answer = std::any_of(m_state.asked.begin(), m_state.asked.end(), [](const AskedEntry& e) {
                               return std::holds_alternative<asked::Redirect>(e.what)
                                   || std::holds_alternative<asked::ClientChallenge>(e.what);
                           });
                           if (m_state.phase == Phase::InBody || (m_state.phase == Phase::AwaitingHead && awaiting_answer)) {
                               m_state.received += d.bytes.size();
                               if (m_state.inbox.credit > 0)
                                   --m_state.inbox.credit;
                               m_state.inbox.queue.push_back(std::move(d.bytes));
                               wake_reader(actions);
                           }
                       },
                       [&](event::UploadProgress& p) {
                           if (m_state.request.progress)
                               actions.push_back(action::Progress { *m_state.request.progress, p.sent, p.expected });
                       },
                       [&](event::Asks& q) { question(std::move(q.question), q.id, actions); },
                       [&](event::MetricsReport& m) {
                           m_state.metrics = std::move(m.metrics);
                           m_state.metrics->redirects = m_state.redirects_followed;
                       },
                       [&](event::Complete&) {
                           m_state.transfer_ended = true;
                           m_state.transfer.reset();
                           if (m_state.phase == Phase::InBody) {
                               if (!m_state.inbox.end && !m_state.inbox.end_delivered)
                                   m_state.inbox.end.emplace(checked_end());
                               wake_reader(actions);
                           } else if (m_state.phase == Phase::AwaitingHead) {
                               bool awaiting_answer = std::any_of(m_state.asked.begin(), m_state.asked.end(), [](const AskedEntry& e) {
                                   return std::holds_alternative<asked::Redirect>(e.what)
                                       || std::holds_alternative<asked::ClientChallenge>(e.what);
                               });
                               if (!awaiting_answer)
                                   fail(HttpError::message("the exchange ended without a response"), actions);
                           }
                       },
                       [&](event::Failed& f) {
                           m_state.transfer_ended = true;
                           m_state.transfer.reset();
                           fail(std::move(f.error), actions);
                       },
                   },
                   event);
    }
    run(std::move(actions));
}

void Flight::question(Question q, std::uint64_t transport_id, Actions& out)
{
    if (auto* challenge = std::get_if<ChallengeQuestion>(&q)) {
        if (m_client->on_challenge && challenge->previous_failures < 3) {
            std::uint64_t id = register_question({ asked::TransportChallenge { transport_id }, 0, std::nullopt });
            Challenge c { m_state.request.url, challenge->host, challenge->realm, challenge->scheme,
                          challenge->previous_failures, challenge->port, challenge->proxy };
            out.push_back(action::AskChallenge { *m_client->on_challenge, std::move(c), id });
        } else {
            m_state.challenge_defaulted = true;
            answer(transport_id, answer::Default {}, out);
        }
        return;
    }
    auto& trust = std::get<ServerTrust>(q);
    switch (decide_server_trust(m_client->trust, trust)) {
    case TrustDecision::Trust: answer(transport_id, answer::Trust {}, out); return;
    case TrustDecision::Reject: answer(transport_id, answer::Reject {}, out); return;
    case TrustDecision::Unpinned: break;
    }
    if (m_client->on_server_trust) {
        std::uint64_t id = register_question({ asked::TransportTrust { transport_id }, 0, std::nullopt });
        out.push_back(action::AskTrust { *m_client->on_server_trust, std::move(trust), id });
    } else {
        answer(transport_id, answer::Default {}, out);
    }
}

void Flight::head_arrived(event::Head ev, Actions& out)
{
    Head head { ev.expected_length, std::move(ev.headers), std::move(ev.url), ev.status };
    std::optional<zub_url::Url> url;
    if (auto parsed = zub_url::Url::parse(head.url); parsed.is_ok())
        url = std::move(parsed).value();
    else if (auto fallback = zub_url::Url::parse(m_state.request.url); fallback.is_ok())
        url = std::move(fallback).value();

    if (m_client->cookies.kind == CookiePolicy::Kind::Jar && m_client->cookies.jar && url)
        m_client->cookies.jar->store_all(*url, head.headers_named("set-cookie"), now_time());

    std::uint16_t status = head.status;
    bool redirect_status = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (m_client->capabilities.manual_redirects && redirect_status && m_client->redirects.kind == Redirects::Kind::Follow
        && url) {
        if (auto location = head.header("location")) {
            auto target = zub_url::Url::parse(*location, &*url);
            if (target.is_ok() && (target.value().scheme() == "http" || target.value().scheme() == "https")) {
                if (m_state.redirects_followed >= m_client->redirects.limit) {
                    fail(HttpError::too_many_redirects(), out);
                    return;
                }
                Request next = redirect_request(m_state.request, status, *url, target.value());
                if (!m_client->on_redirect) {
                    ++m_state.redirects_followed;
                    replace_exchange(std::move(next), out);
                } else {
                    Hop hop { std::string(url->href()), std::string(target.value().href()),
                              std::string(method_name(next.method)), m_state.redirects_followed, status };
                    std::uint64_t id = register_question({ asked::Redirect { std::move(next), std::move(head) }, 0, std::nullopt });
                    out.push_back(action::AskRedirect { *m_client->on_redirect, std::move(hop), id });
                }
                return;
            }
        }
    }

    if ((status == 401 || status == 407) && !m_state.challenge_defaulted && m_state.auth_attempts < 3 && url) {
        std::vector<ParsedChallenge> challenges;
        for (const std::string& value : head.headers_named(status == 401 ? "www-authenticate" : "proxy-authenticate"))
            parse_value(value, challenges);
        if (auto chosen = choose_challenge(challenges, m_client->capabilities.auth_questions)) {
            const ParsedChallenge& parsed = challenges[*chosen];
            std::uint16_t port = url->port_number().value_or(default_port(url->scheme()));
            Challenge challenge { std::string(url->href()), std::string(url->hostname()), parsed.param("realm"),
                                  parsed.scheme, m_state.auth_attempts, port, status == 407 };
            if (m_state.auth_attempts == 0) {
                std::optional<Resolution> remembered;
                {
                    std::lock_guard lock(*m_client->auth_mutex);
                    std::string origin = url->origin();
                    for (const auto& c : *m_client->auth_memory)
                        if (c.origin == origin && same_realm(c.realm, challenge.realm))
                            remembered = c.resolution;
                }
                if (remembered) {
                    answer_challenge(parsed, challenge, *url, std::move(*remembered), std::move(head), out);
                    return;
                }
            }
            if (m_client->on_challenge) {
                auto hook = *m_client->on_challenge;
                Challenge asked_copy = challenge;
                std::uint64_t id = register_question(
                    { asked::ClientChallenge { std::move(challenge), parsed, m_state.request, std::move(head) }, 0, std::nullopt });
                out.push_back(action::AskChallenge { std::move(hook), std::move(asked_copy), id });
                return;
            }
        }
    }
    deliver(std::move(head), out);
}

void Flight::answer_challenge(const ParsedChallenge& chosen, const Challenge& challenge, const zub_url::Url& url,
                              Resolution resolution, Head head, Actions& out)
{
    if (std::holds_alternative<Resolution::Cancel>(resolution.value)) {
        fail(HttpError::cancelled(), out);
        return;
    }
    auto value = authorization_for(resolution, chosen, url, method_name(m_state.request.method));
    if (!value) {
        deliver(std::move(head), out);
        return;
    }
    const char* name = challenge.proxy ? "Proxy-Authorization" : "Authorization";
    Request next = m_state.request;
    std::erase_if(next.headers, [&](const Header& h) { return header_name_eq(h.first, name); });
    next.headers.emplace_back(name, *value);
    ++m_state.auth_attempts;
    m_state.credential_to_remember = RememberedCredential { url.origin(), challenge.realm, std::move(resolution) };
    replace_exchange(std::move(next), out);
}

void Flight::resolve(std::uint64_t id, QuestionResolution resolution)
{
    Actions actions;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_state.asked.begin(), m_state.asked.end(), [id](const AskedEntry& e) { return e.id == id; });
        if (it == m_state.asked.end())
            return;
        AskedEntry entry = std::move(*it);
        m_state.asked.erase(it);
        if (entry.timer)
            actions.push_back(action::Unschedule { *entry.timer });
        if (m_state.phase != Phase::Finished) {
            std::visit(Overloaded {
                           [&](asked::Redirect& r) {
                               if (resolution.kind == QuestionResolution::Kind::Stop) {
                                   begin_body(std::move(r.head), actions);
                               } else if (resolution.kind == QuestionResolution::Kind::Cancel) {
                                   fail(HttpError::cancelled(), actions);
                               } else {
                                   ++m_state.redirects_followed;
                                   replace_exchange(std::move(r.next), actions);
                               }
                           },
                           [&](asked::ClientChallenge& c) {
                               auto url = zub_url::Url::parse(c.challenge.url);
                               if (url.is_error()) {
                                   deliver(std::move(c.head), actions);
                                   return;
                               }
                               // The stored request is the one that was challenged.
                               m_state.request = std::move(c.request);
                               answer_challenge(c.parsed, c.challenge, url.value(), to_auth_resolution(resolution),
                                                std::move(c.head), actions);
                           },
                           [&](asked::TransportChallenge& t) {
                               Answer a = answer::Default {};
                               if (resolution.kind == QuestionResolution::Kind::Credentials)
                                   a = answer::Credentials { resolution.user, resolution.password };
                               else if (resolution.kind == QuestionResolution::Kind::Cancel)
                                   a = answer::Cancel {};
                               else
                                   m_state.challenge_defaulted = true;
                               answer(t.transport_id, std::move(a), actions);
                           },
                           [&](asked::TransportTrust& t) {
                               Answer a = answer::Default {};
                               if (resolution.kind == QuestionResolution::Kind::Accept)
                                   a = answer::Trust {};
                               else if (resolution.kind == QuestionResolution::Kind::Reject
                                        || resolution.kind == QuestionResolution::Kind::Cancel)
                                   a = answer::Reject {};
                               answer(t.transport_id, std::move(a), actions);
                           },
                       },
                       entry.what);
        }
    }
    run(std::move(actions));
}

// ---- The body side ----

std::optional<BodyItem> Flight::take_item()
{
    Inbox& in = m_state.inbox;
    if (!in.queue.empty()) {
        Bytes chunk = std::move(in.queue.front());
        in.queue.pop_front();
        return BodyItem(std::move(chunk));
    }
    if (in.end) {
        std::optional<HttpError> end = std::move(*in.end);
        in.end.reset();
        in.end_delivered = true;
        if (end)
            return BodyItem(std::move(*end));
        return BodyItem(BodyEnd {});
    }
    if (in.end_delivered)
        return BodyItem(BodyEnd {});
    return std::nullopt;
}

zub_async::Poll<BodyItem> Flight::poll_next(zub_async::Context& cx)
{
    Actions actions;
    std::optional<BodyItem> item;
    {
        std::lock_guard lock(m_mutex);
        item = take_item();
        top_up(actions);
        if (!item)
            m_state.inbox.waker.emplace(cx.waker());
    }
    run(std::move(actions));
    if (!item)
        return zub_async::pending;
    if (!std::holds_alternative<Bytes>(*item))
        finish_body();
    return zub_async::Poll<BodyItem>(std::in_place, std::move(*item));
}

void Flight::finish_body()
{
    Actions actions;
    {
        std::lock_guard lock(m_mutex);
        if (m_state.phase != Phase::Finished) {
            m_state.phase = Phase::Finished;
            teardown(actions);
        }
    }
    run(std::move(actions));
}

void Flight::drain()
{
    for (;;) {
        BodyCallback callback;
        std::optional<BodyItem> item;
        Actions actions;
        {
            std::lock_guard lock(m_mutex);
            if (m_state.inbox.draining || !m_state.inbox.callback)
                return;
            callback = std::move(*m_state.inbox.callback);
            m_state.inbox.callback.reset();
            item = take_item();
            if (!item) {
                m_state.inbox.callback = std::move(callback);
                return;
            }
            top_up(actions);
            m_state.inbox.draining = true;
        }
        run(std::move(actions));
        bool ended = !std::holds_alternative<Bytes>(*item);
        if (ended)
            finish_body();
        bool more = callback(std::move(*item));
        {
            std::lock_guard lock(m_mutex);
            m_state.inbox.draining = false;
            if (ended)
                return;
            if (more)
                m_state.inbox.callback = std::move(callback);
        }
        if (!more) {
            cancel();
            return;
        }
    }
}

void Flight::pause()
{
    std::lock_guard lock(m_mutex);
    m_state.inbox.paused = true;
}

void Flight::resume()
{
    Actions actions;
    {
        std::lock_guard lock(m_mutex);
        m_state.inbox.paused = false;
        top_up(actions);
        wake_reader(actions);
    }
    run(std::move(actions));
}

void Flight::set_body_callback(BodyCallback callback)
{
    std::lock_guard lock(m_mutex);
    m_state.inbox.callback = std::move(callback);
}

std::optional<std::uint64_t> Flight::expected_length()
{
    std::lock_guard lock(m_mutex);
    return m_state.expected_length;
}

bool Flight::head_request()
{
    std::lock_guard lock(m_mutex);
    return m_state.request.method == Method::Head;
}

std::uint64_t Flight::received()
{
    std::lock_guard lock(m_mutex);
    return m_state.received;
}

std::optional<Metrics> Flight::metrics()
{
    std::lock_guard lock(m_mutex);
    return m_state.metrics;
}

} // namespace zub_part_http

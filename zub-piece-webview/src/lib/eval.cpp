#include <zub_piece_webview/eval.hpp>

#include <map>

#include <fmt/core.h>
#include <set>

#include <zub_base/utf8.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_piece_webview/cookies.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_spec/placeholder.hpp>

#include "json.hpp"

namespace zub_piece_webview {

struct EvalShared {
    std::optional<EvalResult> result;
    std::optional<zub_async::Waker> waker;
};

namespace {

using OperationReply = zub_core::tree::OperationReply;

// This thread's requests. Borrowed only for single steps: callbacks and
// wakers run after the step, so they may start new evaluations.
struct Tables {
    std::uint64_t next_req = 1;
    std::map<std::uint64_t, RNode> request_nodes;
    std::map<std::uint64_t, std::shared_ptr<EvalShared>> pending;
    std::map<std::uint64_t, OperationReply> pending_cb;
    std::map<std::uint64_t, std::string> fallbacks;
    std::set<RNode> blocked;
};

enum class TableState : std::uint8_t { Unused, Live, Destroyed };
thread_local TableState table_state = TableState::Unused;

struct TablesHolder {
    Tables tables;
    TablesHolder() { table_state = TableState::Live; }
    ~TablesHolder() { table_state = TableState::Destroyed; }
};

// None once the thread's tables are gone (thread exit).
Tables* tables()
{
    if (table_state == TableState::Destroyed)
        return nullptr;
    thread_local TablesHolder holder;
    return &holder.tables;
}

std::uint64_t take_request_id()
{
    Tables* t = tables();
    return t ? t->next_req++ : 0;
}

constexpr std::string_view GONE_TEXT = "the web view is gone";
constexpr std::string_view UNSUPPORTED_TEXT = "javascript evaluation is unsupported here";

// Whether anything can answer an evaluation sent to the node: a surface host
// that owns it, or a live node whose kind the toolkit renders.
bool renderer_reachable(RNode node)
{
    if (renderer::surface::owns(node))
        return true;
    auto kind = zub_core::tree::try_with_tree([node](zub_core::tree::TreeOps& tree) -> std::optional<std::string> {
        if (!tree.node_exists(node))
            return std::nullopt;
        auto k = tree.node_kind(node);
        return k ? std::optional<std::string>(std::string(*k)) : std::nullopt;
    });
    if (!kind || !*kind)
        return false;
    for (const auto& missing : zub_spec::placeholder::seen())
        if (missing == **kind)
            return false;
    return true;
}

void send_eval(RNode node, std::uint64_t id, std::string script)
{
    renderer::send_patch(node, WebPatch { WebPatch::Eval { id, std::move(script) } });
}

void store_and_wake(const std::shared_ptr<EvalShared>& shared, EvalResult result)
{
    shared->result = std::move(result);
    if (auto waker = std::exchange(shared->waker, std::nullopt))
        std::move(*waker).wake();
}

void answer_callback(OperationReply callback, const EvalResult& result)
{
    if (result)
        callback(zub_base::Result<std::string, std::string>(result.value()));
    else
        callback(zub_base::Err { result.error().text() });
}

// Forgets a request and completes whatever waits for it.
void complete(std::uint64_t id, EvalResult result)
{
    Tables* t = tables();
    if (!t)
        return;
    t->request_nodes.erase(id);
    t->fallbacks.erase(id);
    if (auto cb = t->pending_cb.find(id); cb != t->pending_cb.end()) {
        OperationReply callback = std::move(cb->second);
        t->pending_cb.erase(cb);
        answer_callback(std::move(callback), result);
        return;
    }
    if (auto p = t->pending.find(id); p != t->pending.end()) {
        std::shared_ptr<EvalShared> shared = std::move(p->second);
        t->pending.erase(p);
        store_and_wake(shared, std::move(result));
    }
}

} // namespace

// ---- Errors

std::string EvalError::text() const
{
    struct Visitor {
        std::string operator()(const Unsupported&) const { return std::string(UNSUPPORTED_TEXT); }
        std::string operator()(const Script& s) const { return s.name + ": " + s.message; }
        std::string operator()(const Gone&) const { return std::string(GONE_TEXT); }
        std::string operator()(const Undecodable& u) const { return "undecodable reply: " + u.reply; }
    };
    return std::visit(Visitor {}, value);
}

// ---- Handles

JsHandle::JsHandle()
    : m_bound_node(zub_reactive::Signal<std::optional<RNode>>::create(std::nullopt))
    , m_unsupported(zub_reactive::Signal<bool>::create(false))
    , m_renderer(zub_reactive::Signal<WebRenderer>::create(WebRenderer::WebView))
{
}

WebRenderer JsHandle::renderer() const
{
    return zub_reactive::untrack([&] {
        return m_renderer.try_with([](const WebRenderer& r) { return r; }).value_or(WebRenderer::WebView);
    });
}

EvalFuture JsHandle::eval(std::string_view script) const
{
    return EvalFuture(*this, wrap_script(script), wrap_expression(script));
}

EvalFuture JsHandle::data_request_value(std::string_view json) const
{
    auto value = detail::parse_untrusted(json);
    std::string text(DATA_REQUEST_MARKER);
    text += value ? detail::dump(*value) : std::string("null");
    return EvalFuture(*this, std::move(text), std::nullopt);
}

EvalFuture JsHandle::data_request(std::string_view operation, std::string_view url, std::string_view cookie) const
{
    detail::Json request = detail::Json::object(); // keys sorted: cookie, operation, url
    request["cookie"] = std::string(cookie);
    request["operation"] = std::string(operation);
    request["url"] = std::string(url);
    std::string text(DATA_REQUEST_MARKER);
    text += detail::dump(request);
    return EvalFuture(*this, std::move(text), std::nullopt);
}

EvalFuture JsHandle::clear_data() const { return data_request("clear", "", ""); }

EvalFuture JsHandle::set_cookie(std::string_view url, std::string_view cookie) const
{
    if (!cookie_acceptable(url, cookie))
        return EvalFuture(*this, EvalError::unsupported());
    return data_request("set-cookie", url, cookie);
}

// ---- Futures

EvalFuture::EvalFuture(const JsHandle& handle, std::optional<std::string> script, std::optional<std::string> fallback)
    : m_script(std::move(script))
    , m_fallback(std::move(fallback))
    , m_bound_node(handle.m_bound_node)
    , m_unsupported(handle.m_unsupported)
    , m_shared(std::make_shared<EvalShared>())
    , m_id(take_request_id())
{
}

EvalFuture::EvalFuture(const JsHandle& handle, EvalError error)
    : m_bound_node(handle.m_bound_node)
    , m_unsupported(handle.m_unsupported)
    , m_shared(std::make_shared<EvalShared>())
    , m_id(take_request_id())
{
    m_shared->result = EvalResult(zub_base::Err { std::move(error) });
    m_started = true;
}

EvalFuture::EvalFuture(EvalFuture&& other) noexcept
    : m_script(std::move(other.m_script))
    , m_fallback(std::move(other.m_fallback))
    , m_bound_node(other.m_bound_node)
    , m_unsupported(other.m_unsupported)
    , m_shared(std::move(other.m_shared))
    , m_id(std::exchange(other.m_id, 0))
    , m_started(other.m_started)
{
}

EvalFuture& EvalFuture::operator=(EvalFuture&& other) noexcept
{
    if (this != &other) {
        forget();
        m_script = std::move(other.m_script);
        m_fallback = std::move(other.m_fallback);
        m_bound_node = other.m_bound_node;
        m_unsupported = other.m_unsupported;
        m_shared = std::move(other.m_shared);
        m_id = std::exchange(other.m_id, 0);
        m_started = other.m_started;
    }
    return *this;
}

EvalFuture::~EvalFuture() { forget(); }

void EvalFuture::forget()
{
    if (m_id == 0)
        return;
    if (Tables* t = tables()) {
        t->request_nodes.erase(m_id);
        t->fallbacks.erase(m_id);
        if (auto p = t->pending.find(m_id); p != t->pending.end() && p->second == m_shared)
            t->pending.erase(p);
    }
    m_id = 0;
}

zub_async::Poll<EvalResult> EvalFuture::poll(zub_async::Context& cx)
{
    if (m_shared && m_shared->result) {
        EvalResult out = std::move(*m_shared->result);
        m_shared->result.reset();
        return out;
    }
    auto unsupported = zub_reactive::untrack([&] { return m_unsupported.try_with([](const bool& b) { return b; }); });
    if (!unsupported)
        return EvalResult(zub_base::Err { EvalError::gone() });
    if (*unsupported)
        return EvalResult(zub_base::Err { EvalError::unsupported() });

    if (!m_started) {
        m_started = true;
        auto bound = zub_reactive::untrack([&] {
            return m_bound_node.try_with([](const std::optional<RNode>& n) { return n; });
        });
        if (!bound || !*bound || !renderer_reachable(**bound))
            return EvalResult(zub_base::Err { EvalError::gone() });
        RNode node = **bound;
        Tables* t = tables();
        if (!t)
            return EvalResult(zub_base::Err { EvalError::gone() });
        t->request_nodes[m_id] = node;
        if (m_fallback)
            t->fallbacks[m_id] = std::move(*std::exchange(m_fallback, std::nullopt));
        t->pending[m_id] = m_shared;
        std::string script = m_script ? std::move(*std::exchange(m_script, std::nullopt)) : std::string();
        send_eval(node, m_id, std::move(script));
        if (m_shared->result) {
            EvalResult out = std::move(*m_shared->result);
            m_shared->result.reset();
            return out;
        }
    }
    m_shared->waker.emplace(cx.waker());
    return zub_async::pending;
}

// ---- Replies

EvalResult decode(std::string_view reply)
{
    if (reply.size() > MAX_EVAL_REPLY_BYTES)
        return zub_base::Err { EvalError::undecodable(fmt::format("a reply of {} bytes is over the limit", reply.size())) };
    if (reply.find(SEPARATOR) != 1)
        return zub_base::Err { EvalError::undecodable(zub_base::utf8::make_valid(reply)) };
    std::string_view rest = reply.substr(2);
    if (reply[0] == '1') {
        // The page controls what comes back: only well-formed JSON is a value.
        if (!detail::parse_untrusted(rest, MAX_EVAL_REPLY_BYTES))
            return zub_base::Err { EvalError::undecodable(zub_base::utf8::make_valid(reply)) };
        return std::string(rest);
    }
    if (reply[0] == '0') {
        auto sep = rest.find(SEPARATOR);
        if (sep == std::string_view::npos)
            return zub_base::Err { EvalError::script("Error", zub_base::utf8::make_valid(rest)) };
        return zub_base::Err { EvalError::script(zub_base::utf8::make_valid(rest.substr(0, sep)),
                                                 zub_base::utf8::make_valid(rest.substr(sep + 1))) };
    }
    return zub_base::Err { EvalError::undecodable(zub_base::utf8::make_valid(reply)) };
}

void resolve(std::uint64_t id, std::string_view reply)
{
    Tables* t = tables();
    if (!t)
        return;
    std::optional<std::string> fallback;
    if (auto f = t->fallbacks.find(id); f != t->fallbacks.end()) {
        fallback = std::move(f->second);
        t->fallbacks.erase(f);
    }
    EvalResult result = decode(reply);
    std::string changed;
    if (!result) {
        const auto* script = std::get_if<EvalError::Script>(&result.error().value);
        if (script && script->name == "ZubEvalRefused") {
            auto node = t->request_nodes.find(id);
            if (fallback && node != t->request_nodes.end()) {
                send_eval(node->second, id, std::move(*fallback));
                return;
            }
            changed = std::string(reply);
            changed.replace(changed.find("ZubEvalRefused"), 14, "EvalError");
            result = decode(changed);
        }
    }
    complete(id, std::move(result));
}

// ---- Wrappers

namespace {
constexpr std::string_view CATCH_TAIL_NAME_OR = "}catch(e){return \"0\\u001f\"+(e&&e.name||\"";
constexpr std::string_view MESSAGE_OF_E = "\")+\"\\u001f\"+(e&&e.message!==undefined?e.message:String(e));}";
constexpr std::string_view STRINGIFY
    = "try{var s=JSON.stringify(v);return \"1\\u001f\"+(s===undefined?\"null\":s);}catch(e){return \"0\\u001f\"+(e&&e.name||\"TypeError\")+\"\\u001f\"+(e&&e.message!==undefined?e.message:String(e));}})()";
} // namespace

std::string wrap_script(std::string_view code)
{
    std::string out = "(function(){var v;try{eval(\"0\");}catch(e){return \"0\\u001fZubEvalRefused\\u001f\"+(e&&e.message!==undefined?e.message:String(e));}try{v=eval(";
    out += js_string_literal(code);
    out += ");";
    out += CATCH_TAIL_NAME_OR;
    out += "Error";
    out += MESSAGE_OF_E;
    out += STRINGIFY;
    return out;
}

std::string wrap_expression(std::string_view code)
{
    std::string out = "(function(){var v;try{v=(\n";
    out += code;
    out += "\n);";
    out += CATCH_TAIL_NAME_OR;
    out += "Error";
    out += MESSAGE_OF_E;
    out += STRINGIFY;
    return out;
}

// ---- The piece operation and the node tables

void register_script_eval()
{
    zub_core::tree::PieceOperation op([](RNode node, std::string_view script, OperationReply reply) {
        Tables* t = tables();
        if (!t || t->blocked.contains(node)) {
            reply(zub_base::Err { std::string(UNSUPPORTED_TEXT) });
            return;
        }
        bool canvas = zub_core::tree::try_with_tree([node](zub_core::tree::TreeOps& tree) {
                          auto kind = tree.node_kind(node);
                          return kind && *kind == CANVAS_KIND;
                      }).value_or(false);
        if (canvas && !renderer::surface::owns(node)) {
            reply(zub_base::Err { std::string(UNSUPPORTED_TEXT) });
            return;
        }
        if (!renderer_reachable(node)) {
            reply(zub_base::Err { std::string(GONE_TEXT) });
            return;
        }
        std::uint64_t id = t->next_req++;
        t->request_nodes[id] = node;
        t->fallbacks[id] = wrap_expression(script);
        t->pending_cb.insert_or_assign(id, std::move(reply));
        send_eval(node, id, wrap_script(script));
    });
    zub_core::tree::register_piece_operation(WEBVIEW_KIND, EVAL_OPERATION, op);
    zub_core::tree::register_piece_operation(CANVAS_KIND, EVAL_OPERATION, op);
}

void fail_pending_for(RNode node)
{
    Tables* t = tables();
    if (!t)
        return;
    std::vector<std::uint64_t> ids;
    for (const auto& [id, n] : t->request_nodes)
        if (n == node)
            ids.push_back(id);
    for (std::uint64_t id : ids)
        complete(id, zub_base::Err { EvalError::gone() });
}

void mark_blocked(RNode node)
{
    if (Tables* t = tables())
        t->blocked.insert(node);
}

void unmark_blocked(RNode node)
{
    if (Tables* t = tables())
        t->blocked.erase(node);
}

bool is_blocked(RNode node)
{
    Tables* t = tables();
    return t && t->blocked.contains(node);
}

PendingCounts pending_counts()
{
    Tables* t = tables();
    if (!t)
        return {};
    return { t->request_nodes.size(), t->pending.size(), t->pending_cb.size(), t->fallbacks.size() };
}

} // namespace zub_piece_webview

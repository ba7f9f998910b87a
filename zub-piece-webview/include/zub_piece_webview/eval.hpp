#pragma once

// JavaScript evaluation in a web view. A JsHandle is given to the view's
// builder; `eval` answers a future of the script's value as JSON text. Every
// evaluation is wrapped so that it returns one reply text, "1"+U+001F+JSON or
// "0"+U+001F+name+U+001F+message; replies come from the page and are read as
// untrusted input. Website-data requests travel the same way. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <zub_async/task.hpp>
#include <zub_base/result.hpp>
#include <zub_core/tree/node_key.hpp>
#include <zub_piece_webview/renderer.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_piece_webview {

inline constexpr std::string_view EVAL_OPERATION = "zub.webview.eval";
inline constexpr std::string_view DATA_REQUEST_MARKER = "zub-web-data:";

struct EvalError {
    struct Unsupported {
        friend bool operator==(const Unsupported&, const Unsupported&) = default;
    };
    struct Script {
        std::string name;
        std::string message;
        friend bool operator==(const Script&, const Script&) = default;
    };
    struct Gone {
        friend bool operator==(const Gone&, const Gone&) = default;
    };
    struct Undecodable {
        std::string reply;
        friend bool operator==(const Undecodable&, const Undecodable&) = default;
    };
    std::variant<Unsupported, Script, Gone, Undecodable> value;

    static EvalError unsupported() { return { Unsupported {} }; }
    static EvalError gone() { return { Gone {} }; }
    static EvalError script(std::string name, std::string message) { return { Script { std::move(name), std::move(message) } }; }
    static EvalError undecodable(std::string reply) { return { Undecodable { std::move(reply) } }; }

    // "javascript evaluation is unsupported here", "{name}: {message}",
    // "the web view is gone", "undecodable reply: {reply}".
    std::string text() const;
    friend bool operator==(const EvalError&, const EvalError&) = default;
};

using EvalResult = zub_base::Result<std::string, EvalError>;

struct EvalShared;

class JsHandle;

// The future of one evaluation or website-data request. Nothing is sent
// before its first poll; dropping it forgets the request (a late reply is discarded).
class EvalFuture {
public:
    EvalFuture(EvalFuture&& other) noexcept;
    EvalFuture& operator=(EvalFuture&& other) noexcept;
    EvalFuture(const EvalFuture&) = delete;
    EvalFuture& operator=(const EvalFuture&) = delete;
    ~EvalFuture();

    zub_async::Poll<EvalResult> poll(zub_async::Context& cx);
    std::uint64_t id() const { return m_id; }

private:
    friend class JsHandle;
    EvalFuture(const JsHandle& handle, std::optional<std::string> script, std::optional<std::string> fallback);
    // A future resolved at once, sending nothing.
    EvalFuture(const JsHandle& handle, EvalError error);
    void forget();

    std::optional<std::string> m_script;
    std::optional<std::string> m_fallback;
    zub_reactive::Signal<std::optional<RNode>> m_bound_node;
    zub_reactive::Signal<bool> m_unsupported;
    std::shared_ptr<EvalShared> m_shared;
    std::uint64_t m_id = 0;
    bool m_started = false;
};

// Cheap to copy; its state lives in three signals of the scope that made it.
class JsHandle {
public:
    JsHandle();

    WebRenderer renderer() const;
    EvalFuture eval(std::string_view script) const;

    // ---- Website-data requests
    // "zub-web-data:" and the compact JSON of the value; no fallback.
    EvalFuture data_request_value(std::string_view json) const;
    // {"cookie":…,"operation":…,"url":…}
    EvalFuture data_request(std::string_view operation, std::string_view url, std::string_view cookie) const;
    EvalFuture clear_data() const;
    // A cookie that fails the checks resolves at once as unsupported, sending nothing.
    EvalFuture set_cookie(std::string_view url, std::string_view cookie) const;

    // Written by the web view's build.
    zub_reactive::Signal<std::optional<RNode>> bound_node() const { return m_bound_node; }
    zub_reactive::Signal<bool> unsupported() const { return m_unsupported; }
    zub_reactive::Signal<WebRenderer> renderer_signal() const { return m_renderer; }

private:
    friend class EvalFuture;
    zub_reactive::Signal<std::optional<RNode>> m_bound_node;
    zub_reactive::Signal<bool> m_unsupported;
    zub_reactive::Signal<WebRenderer> m_renderer;
};

// An evaluation reply for the request id, from the renderer's event.
void resolve(std::uint64_t id, std::string_view reply);
// Reads a reply: success with the JSON text (unparsed), or the error.
EvalResult decode(std::string_view reply);
// The evaluation wrappers; `code` is quoted, so nothing in it escapes.
std::string wrap_script(std::string_view code);
std::string wrap_expression(std::string_view code);

// Registers "zub.webview.eval" for web view and canvas nodes.
void register_script_eval();

// Every pending request sent to the node fails with "the web view is gone".
void fail_pending_for(RNode node);
// The nodes the build made blocked: the piece operation refuses them.
void mark_blocked(RNode node);
void unmark_blocked(RNode node);
bool is_blocked(RNode node);

// Entries of this thread's request tables; for tests and diagnostics.
struct PendingCounts {
    std::size_t nodes = 0;
    std::size_t futures = 0;
    std::size_t callbacks = 0;
    std::size_t fallbacks = 0;
};
PendingCounts pending_counts();

} // namespace zub_piece_webview

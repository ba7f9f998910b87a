#pragma once

// Content blocking as a web view sees it: compiled rule lists, the
// application's per-request filter and the guarded hooks a renderer asks it
// through, blocked-load reports with their bounded queue and batched
// delivery, the gate that holds a navigation while rule lists compile, and
// the JSON records content events carry.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <zub_async/oneshot.hpp>
#include <zub_base/shared_function.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_core/present/present.hpp>
#include <zub_piece_webview/resource_kind.hpp>

namespace zub_piece_webview::content {

inline constexpr std::string_view LOG_TARGET = "zub_piece_webview::content";

// ---- Rule lists

// One compiled content-rule list. The rules text is kept once and shared by every copy.
struct ContentRuleList {
    std::string identifier;
    std::string version; // changes whenever the rules change
    std::shared_ptr<const std::string> rules; // WebKit content-blocker JSON

    ContentRuleList(std::string identifier_, std::string version_, std::string rules_);

    // "{identifier}@{version}": the list's name in the renderer's rule store.
    std::string store_identifier() const;
    const std::string& rules_text() const { return *rules; }

    // Rules that share one text are equal without comparing characters.
    friend bool operator==(const ContentRuleList& a, const ContentRuleList& b);
};

// The renderer's store of compiled lists, kept under "{identifier}@{version}".
class RuleStore {
public:
    virtual ~RuleStore() = default;
    // Answers every identifier the store holds, later or at once.
    virtual void available_identifiers(zub_base::UniqueFunction<void(std::vector<std::string>)> done) = 0;
    // Deletes one compiled list; the outcome is not reported.
    virtual void remove(std::string_view store_identifier) = 0;
};

// The list that blocks every load to the automation server at `port`, under
// each spelling of its loopback address.
ContentRuleList automation_port_rules(std::uint16_t port);

// After a list compiled: deletes the store's other versions of the same list.
void remove_stale(std::shared_ptr<RuleStore> store, std::string_view identifier, std::string_view current_store_identifier);

// ---- Request filtering

// One load being decided; borrowed for the length of the call.
struct SubresourceRequest {
    std::optional<std::string_view> top_url;
    std::optional<std::string_view> page_url;
    std::string_view url;
    // Passed through unchanged for the filter's own use (a renderer's frame
    // or request identifier); the browser's filter does not read it.
    std::optional<std::string_view> tag;
    ResourceKind kind = ResourceKind::Unknown;
    bool main_frame = false;
};

// The application's decision: true blocks the load. Called on any thread
// the renderer uses for requests, several calls at once.
class RequestFilter {
public:
    virtual ~RequestFilter() = default;
    virtual bool decide(const SubresourceRequest& request) const = 0;
};

// One load that was blocked.
struct BlockedLoad {
    std::string url;
    std::string page_url;
    ResourceKind kind = ResourceKind::Unknown;
    friend bool operator==(const BlockedLoad&, const BlockedLoad&) = default;
};

// The bounded, thread-safe queue of blocked-load reports of one web view.
class BlockedSink {
public:
    static constexpr std::size_t CAPACITY = 2000;

    using Wait = zub_async::Oneshot<std::monostate>;
    using Taken = std::variant<std::vector<BlockedLoad>, Wait>;

    void push(BlockedLoad load);
    void extend(std::vector<BlockedLoad> loads);
    // The waiting reports as one batch, or a completion that fires when the next one arrives.
    Taken take_or_wait();

    // Reports waiting now; for tests and diagnostics.
    std::size_t waiting() const;

private:
    void wake_if_ready(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_mutex;
    std::vector<BlockedLoad> m_loads;
    std::optional<zub_async::Deliver<std::monostate>> m_waiter;
    std::uint64_t m_not_reported = 0;
};

using BlockedHandler = zub_base::SharedFunction<void(const std::vector<BlockedLoad>&)>;

// Hands the sink's reports to `handler` on the main thread, in arrival
// order, in batches at most every 100 ms; ends when aborted.
zub_core::present::TaskHandle deliver_blocked(std::shared_ptr<BlockedSink> sink, BlockedHandler handler);

// The guarded way a renderer that intercepts loads asks the filter.
class RequestHooks {
public:
    RequestHooks(std::shared_ptr<const RequestFilter> filter, std::shared_ptr<BlockedSink> sink, bool exempt_resources);

    static std::shared_ptr<RequestHooks> create(std::shared_ptr<const RequestFilter> filter,
                                                std::shared_ptr<BlockedSink> sink, bool exempt_resources);

    // True blocks. A filter that panics allows, with a warning.
    bool decide(const SubresourceRequest& request) const;
    void set_top_url(std::string url) const;
    std::string top_url() const;

    const std::shared_ptr<BlockedSink>& sink() const { return m_sink; }
    bool exempt_resources() const { return m_exempt_resources; }

private:
    std::shared_ptr<const RequestFilter> m_filter;
    std::shared_ptr<BlockedSink> m_sink;
    bool m_exempt_resources;
    mutable std::mutex m_mutex;
    mutable std::string m_top_url;
};

// ---- Rule gate

// Holds the latest navigation while a view's rule lists compile; main thread only.
class RuleGate {
public:
    using Action = zub_base::UniqueFunction<void()>;

    // A new compilation starts; a given action replaces the held one (dropped unrun).
    std::uint64_t begin(std::optional<Action> action = std::nullopt);
    // Runs the held action when `generation` is the latest.
    void finish(std::uint64_t generation);
    // Replaces the held action and answers none, or answers the action back to run now.
    std::optional<Action> redirect(Action action);
    bool is_holding() const { return m_held.has_value(); }
    std::uint64_t generation() const { return m_generation; }

private:
    std::uint64_t m_generation = 0;
    std::optional<Action> m_held;
};

// ---- Records carried by content events

// One message a page sent to a named handler.
struct ScriptMessage {
    std::string name;
    std::string payload;
    std::string origin; // "scheme://host[:port]", empty when unknown
    bool main_frame = false;
    friend bool operator==(const ScriptMessage&, const ScriptMessage&) = default;
};

struct MessageReport {
    std::uint64_t id = 0;
    ScriptMessage message;
    friend bool operator==(const MessageReport&, const MessageReport&) = default;
};

struct ContentRulesError {
    std::string id; // the identifier of the list that failed
    std::string message;
    friend bool operator==(const ContentRulesError&, const ContentRulesError&) = default;
};

// A page asks for the camera or the microphone.
struct MediaRequest {
    std::string origin;
    bool camera = false;
    bool microphone = false;
    friend bool operator==(const MediaRequest&, const MediaRequest&) = default;
};

struct MediaReport {
    std::uint64_t id = 0;
    MediaRequest request;
    friend bool operator==(const MediaReport&, const MediaReport&) = default;
};

// Compact JSON, fields in their fixed order. Readers skip unknown fields and
// answer none for anything malformed (a kind name outside the table included).
std::string to_json(const BlockedLoad& load);
std::string to_json(const std::vector<BlockedLoad>& loads);
std::string to_json(const MessageReport& report);
std::string to_json(const ContentRulesError& error);
std::string to_json(const MediaReport& report);
std::optional<BlockedLoad> read_blocked_load(std::string_view json);
std::optional<std::vector<BlockedLoad>> read_blocked_loads(std::string_view json);
std::optional<MessageReport> read_message_report(std::string_view json);
std::optional<ContentRulesError> read_content_rules_error(std::string_view json);
std::optional<MediaReport> read_media_report(std::string_view json);

} // namespace zub_piece_webview::content

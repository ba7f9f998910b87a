#pragma once

// What a renderer reports to the web view piece: one custom event per
// report, whose number is a code (negative for event kinds, the request id
// for evaluation replies, 0 for a committed address) and whose text is a
// record or JSON. Also the page-state and scroll-state records, the new-tab
// request, and the sink that turns a stream of reports into at most one
// binding write per 16 ms.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_core/present/present.hpp>
#include <zub_piece_webview/content.hpp>
#include <zub_reactive/binding.hpp>
#include <zub_spec/event.hpp>

namespace zub_piece_webview {

// Event codes.
inline constexpr double CODE_URL = 0;
inline constexpr double CODE_LINK = -1;
inline constexpr double CODE_NEW_TAB = -4;
inline constexpr double CODE_STATE = -5;
inline constexpr double CODE_SCROLL = -6;
inline constexpr double CODE_BLOCKED = -7;
inline constexpr double CODE_MESSAGE = -8;
inline constexpr double CODE_RULES = -9;
inline constexpr double CODE_MEDIA = -10;
inline constexpr double CODE_PROMPT = -11;
inline constexpr double CODE_NOTICE = -12;

// Event names.
inline constexpr std::string_view EVENT_URL = "webview:url";
inline constexpr std::string_view EVENT_LINK = "webview:link";
inline constexpr std::string_view EVENT_NEW_TAB = "webview:new-tab";
inline constexpr std::string_view EVENT_STATE = "webview:state";
inline constexpr std::string_view EVENT_SCROLL = ""; // no renderer of this system reports scrolling
inline constexpr std::string_view EVENT_BLOCKED = "webview:blocked";
inline constexpr std::string_view EVENT_MESSAGE = "webview:message";
inline constexpr std::string_view EVENT_RULES = "webview:rules";
inline constexpr std::string_view EVENT_MEDIA = "webview:media";
inline constexpr std::string_view EVENT_PROMPT = "webview:prompt";
inline constexpr std::string_view EVENT_NOTICE = "webview:notice";
inline constexpr std::string_view EVENT_EVAL = "webview:eval";

// Separates the parts of records and replies.
inline constexpr char SEPARATOR = '\x1F';

// Evaluation replies and records come from pages: longer ones are refused.
inline constexpr std::size_t MAX_EVAL_REPLY_BYTES = 16 * 1024 * 1024;
inline constexpr std::size_t MAX_REPORT_BYTES = 4 * 1024 * 1024;

// A renderer event of the piece: the custom event kind with name, code and payload.
zub_spec::Event renderer_event(std::string_view name, double code, std::string payload);

struct PageState {
    std::string url;
    std::string title;
    double progress = 0; // 0 to 1
    bool loading = false;
    bool can_go_back = false;
    bool can_go_forward = false;
    // Came over https with a certificate the system trusts (not one the user
    // let through) and has loaded nothing over plain http since.
    bool trusted = false;
    friend bool operator==(const PageState&, const PageState&) = default;
};

struct ScrollState {
    double offset = 0;
    double content_height = 0;
    double viewport_height = 0;
    bool interacting = false;
    friend bool operator==(const ScrollState&, const ScrollState&) = default;
};

struct NewTabRequest {
    std::string url;
    bool background = false; // open without selecting it
    // {"url":…,"background":…}
    std::string to_json() const;
    // The object form (both keys required, others ignored) or [url, background].
    static std::optional<NewTabRequest> parse(std::string_view json);
    friend bool operator==(const NewTabRequest&, const NewTabRequest&) = default;
};

// The answer of the website-data request "navigation".
struct NavigationState {
    std::string url;
    std::string title;
    bool can_go_back = false;
    bool can_go_forward = false;
    bool loading = false;
    // Keys "can_go_back", "can_go_forward", "loading", "title", "url".
    std::string to_json() const;
    // Every field required; the error names "struct NavigationState".
    static zub_base::Result<NavigationState, std::string> parse(std::string_view json);
    friend bool operator==(const NavigationState&, const NavigationState&) = default;
};

// ---- Codecs

// "{loading}{back}{forward}{trusted}\x1F{progress, two decimals}\x1F{url}\x1F{title}".
std::string encode_page_state(const PageState& state);
std::optional<PageState> decode_page_state(std::string_view text);
std::string encode_scroll_state(const ScrollState& state);
std::optional<ScrollState> decode_scroll_state(std::string_view text);

// A JavaScript string literal in double quotes that loses nothing.
std::string js_string_literal(std::string_view text);

// ---- Event builders; a payload that cannot be written is left empty

zub_spec::Event page_state_event(const PageState& state);
zub_spec::Event new_tab_event(std::string_view url, bool background);
zub_spec::Event blocked_event(const std::vector<content::BlockedLoad>& loads);
zub_spec::Event script_message_event(std::uint64_t id, const content::ScriptMessage& message);
zub_spec::Event content_rules_error_event(std::string_view list_identifier, std::string_view message);
zub_spec::Event media_event(std::uint64_t id, const content::MediaRequest& request);

// ---- Coalescing of reports

// Turns reports into at most one binding write per 16 ms, and none that
// would change nothing. The start and the end of a page's load are never
// merged: each gets a write of its own, however quickly one follows the
// other. Main thread only; T is PageState or ScrollState.
template <class T>
class LatestSink : public std::enable_shared_from_this<LatestSink<T>> {
public:
    // Made in the current scope, whose disposal aborts a waiting delivery.
    static std::shared_ptr<LatestSink> create(zub_reactive::AnyBinding<T> binding);

    void report(T value);
    // The delivery step: the oldest pending report, when it differs from the
    // binding's value. Answers whether reports still wait.
    bool deliver_now();

private:
    explicit LatestSink(zub_reactive::AnyBinding<T> binding) : m_binding(binding) {}

    zub_reactive::AnyBinding<T> m_binding;
    std::vector<T> m_pending; // oldest first; neighbours differ in whether a load runs
    std::optional<zub_core::present::TaskHandle> m_task;
};

extern template class LatestSink<PageState>;
extern template class LatestSink<ScrollState>;

} // namespace zub_piece_webview

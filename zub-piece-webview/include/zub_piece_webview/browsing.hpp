#pragma once

// The portable half of a page's prompts: JavaScript dialogs, sign-in
// challenges, file choosers and offered downloads reach the piece as one
// report; load failures and the loss of the renderer as a notice. Every
// prompt gets one answer, through a one-shot reply; a reply dropped
// unanswered declines. Also the process-wide list of hosts whose
// certificate errors the user chose to accept.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_piece_webview/load_errors.hpp>
#include <zub_pieces/dialogs/dialogs.hpp>
#include <zub_spec/event.hpp>

namespace zub_piece_webview::browsing {

inline constexpr std::string_view LOG_TARGET = "zub_piece_webview::browsing";

enum class DialogKind : std::uint8_t { Alert, Confirm, Prompt };

// ---- Reports and notices (compact JSON, tagged by "kind")

struct DialogReport {
    std::uint64_t id = 0;
    DialogKind dialog = DialogKind::Alert;
    std::string message;
    std::string default_text;
    std::string url;
    friend bool operator==(const DialogReport&, const DialogReport&) = default;
};
struct AuthReport {
    std::uint64_t id = 0;
    std::string host;
    std::string realm;
    bool proxy = false;
    std::uint32_t failures = 0;
    friend bool operator==(const AuthReport&, const AuthReport&) = default;
};
struct FilesReport {
    std::uint64_t id = 0;
    std::vector<std::string> accept;
    bool multiple = false;
    friend bool operator==(const FilesReport&, const FilesReport&) = default;
};
struct DownloadReport {
    std::uint64_t id = 0;
    std::string url;
    std::string name; // as the renderer got it
    std::string mime;
    std::int64_t size = -1; // -1: unknown
    friend bool operator==(const DownloadReport&, const DownloadReport&) = default;
};
struct PromptReport {
    std::variant<DialogReport, AuthReport, FilesReport, DownloadReport> value;
    std::uint64_t id() const;
    friend bool operator==(const PromptReport&, const PromptReport&) = default;
};

struct RendererGone {
    bool crashed = false;
    // Ended for holding more memory than a web process may.
    bool memory = false;
    friend bool operator==(const RendererGone&, const RendererGone&) = default;
};
struct Notice {
    std::variant<LoadError, RendererGone> value;
    friend bool operator==(const Notice&, const Notice&) = default;
};

std::string to_json(const PromptReport& report);
std::optional<PromptReport> read_prompt_report(std::string_view json);
std::string to_json(const Notice& notice);
std::optional<Notice> read_notice(std::string_view json);

// "webview:prompt", -11 and "webview:notice", -12.
zub_spec::Event prompt_event(const PromptReport& report);
zub_spec::Event notice_event(const Notice& notice);

// ---- Answers

struct Answer {
    bool ok = false;
    std::optional<std::string> text;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::vector<std::string> paths; // chosen files, or a download's destination
    std::optional<std::string> name;

    static Answer declined() { return {}; }
    // "ok" first, then only the fields present (paths when not empty).
    std::string to_json() const;
    // Anything malformed is the declined answer.
    static Answer parse(std::string_view json);
    friend bool operator==(const Answer&, const Answer&) = default;
};

// Where the answers of one web view's prompts go: (prompt id, answer).
using ReplyTarget = zub_base::SharedFunction<void(std::uint64_t, Answer)>;

// The one-shot answer channel of one prompt.
class Reply {
public:
    using Callback = zub_base::UniqueFunction<void(std::uint64_t, Answer)>;
    Reply(std::uint64_t id, Callback callback) : m_callback(std::move(callback)), m_id(id) {}
    Reply(Reply&&) noexcept = default;
    Reply& operator=(Reply&& other) noexcept;
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    // An unanswered reply declines.
    ~Reply();

    // Delivers the answer unless one went out already.
    void answer(Answer answer);
    std::uint64_t id() const { return m_id; }
    bool answered() const { return !m_callback; }

private:
    Callback m_callback;
    std::uint64_t m_id;
};

// ---- The dialogs of one page

// The script dialogs of one view's page shown natively, over that view alone:
// those showing, how many came one after another, and whether the user
// stopped them. The web view keeps one per view; leaving the page (the view
// goes or navigates) closes what shows, answered as cancelled, and starts the
// count over.
class PageDialogs {
public:
    using Clock = std::chrono::steady_clock;
    // A dialog that comes within this time of the last answer follows it.
    static constexpr std::chrono::seconds FOLLOW_WITHIN { 3 };
    // From this dialog of a run on, the dialog offers to stop the page's dialogs.
    static constexpr unsigned OFFER_FROM = 2;

    enum class Admit : std::uint8_t { Show, Offer, Answer };

    // A dialog came from the page at `address`; another address (the
    // fragment aside) is another page, and the one before is left.
    void at(std::string_view address);
    // Whether the next dialog is shown, shown with the offer to stop, or answered at once.
    Admit admit(Clock::time_point now);
    void showing(zub_pieces::dialogs::DialogHandle handle);
    // A dialog was answered; `stop` when the user took the offer.
    void answered(Clock::time_point now, bool stop);
    void leave();
    // The view the dialogs are shown over; none shows them over the window.
    void over(zub_spec::NodeId view) { m_view = view; }
    std::optional<zub_spec::NodeId> view() const { return m_view; }

private:
    std::optional<zub_spec::NodeId> m_view;
    std::string m_page;
    std::vector<zub_pieces::dialogs::DialogHandle> m_showing;
    std::optional<Clock::time_point> m_last;
    unsigned m_run = 0;
    bool m_stopped = false;
};

// ---- Requests and responders; every responder operation consumes it

struct DialogRequest {
    DialogKind kind = DialogKind::Alert;
    std::string message;
    std::string default_text;
    std::string url;
    // The page the dialog belongs to; none for a request made by hand.
    std::shared_ptr<PageDialogs> page;
    // The host of `url`, or "" when it does not parse or has none.
    std::string host() const;
};

class DialogResponder {
public:
    explicit DialogResponder(Reply reply) : m_reply(std::move(reply)) {}
    void accept() &&;
    void accept_with(std::string text) &&;
    void dismiss() &&;

private:
    Reply m_reply;
};

struct AuthRequest {
    std::string host;
    std::string realm;
    bool proxy = false;
    std::uint32_t failures = 0; // earlier failed attempts
    friend bool operator==(const AuthRequest&, const AuthRequest&) = default;
};

class AuthResponder {
public:
    explicit AuthResponder(Reply reply) : m_reply(std::move(reply)) {}
    void sign_in(std::string user, std::string password) &&;
    void cancel() &&;

private:
    Reply m_reply;
};

struct DownloadRequest {
    std::string url;
    std::string name; // sanitized, "download" when nothing was left
    std::string mime;
    std::optional<std::uint64_t> size;
    friend bool operator==(const DownloadRequest&, const DownloadRequest&) = default;
};

struct DownloadEvent {
    struct Progress {
        std::uint64_t received = 0;
        std::optional<std::uint64_t> total;
        friend bool operator==(const Progress&, const Progress&) = default;
    };
    struct Finished {
        std::string path;
        friend bool operator==(const Finished&, const Finished&) = default;
    };
    struct Failed {
        std::string message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    std::variant<Progress, Finished, Failed> value;
    friend bool operator==(const DownloadEvent&, const DownloadEvent&) = default;
};

using DownloadHandler = zub_base::SharedFunction<void(const DownloadEvent&)>;

class DownloadResponder {
public:
    explicit DownloadResponder(Reply reply) : m_reply(std::move(reply)) {}
    // The download's prompt id: it names the download in later calls and events.
    std::uint64_t id() const { return m_reply.id(); }
    void save_to(std::string path, DownloadHandler handler) &&;
    // A free path in the Downloads folder; without one the handler is told
    // "no Downloads folder" and the offer is declined.
    void save_to_downloads(std::string_view suggested_name, DownloadHandler handler) &&;
    void cancel() &&;

private:
    Reply m_reply;
};

// ---- The web view's handlers

struct Handlers {
    zub_base::SharedFunction<void(DialogRequest, DialogResponder)> dialog;
    zub_base::SharedFunction<void(AuthRequest, AuthResponder)> auth;
    zub_base::SharedFunction<void(DownloadRequest, DownloadResponder)> download;
    zub_base::SharedFunction<void(const LoadError&)> load_error;
    zub_base::SharedFunction<void(const RendererGone&)> renderer_gone;

    // One "webview:prompt" payload; a report that does not parse is ignored
    // unanswered. A dialog's request carries `page`.
    void prompt(std::string_view payload, const ReplyTarget& target, const std::shared_ptr<PageDialogs>& page = nullptr) const;
    // One "webview:notice" payload; never answered.
    void notice(std::string_view payload) const;
};

// Shows a page's dialog natively and answers the responder; with a page,
// as that page's dialogs allow.
void present_dialog(DialogRequest request, DialogResponder responder);

// The file chooser's filter from a page's accept list: the extensions (an
// unknown entry empties the list: no filter) and the label.
struct AcceptFilter {
    std::vector<std::string> extensions;
    std::string label;
};
AcceptFilter accept_filter(const std::vector<std::string>& accept);

// ---- Certificate exceptions the user accepted, for the life of the process

void trust_host(std::string_view host);
bool host_trusted(std::string_view host);

} // namespace zub_piece_webview::browsing

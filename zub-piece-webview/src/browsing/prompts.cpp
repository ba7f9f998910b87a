#include <zub_piece_webview/browsing.hpp>

#include <algorithm>
#include <mutex>

#include <zub_base/ascii.hpp>
#include <zub_piece_webview/downloads.hpp>
#include <zub_piece_webview/events.hpp>
#include <zub_url/url.hpp>

#include "../lib/json.hpp"
#include "chooser.hpp"

namespace zub_piece_webview::browsing {

using zub_piece_webview::detail::Json;
using OrderedJson = nlohmann::ordered_json;
namespace json = zub_piece_webview::detail;

namespace {

std::string compact(const OrderedJson& j) { return j.dump(-1, ' ', false, OrderedJson::error_handler_t::replace); }

constexpr std::string_view DIALOG_NAMES[] = { "alert", "confirm", "prompt" };

std::optional<DialogKind> dialog_kind_of(const Json& j)
{
    if (j.is_string()) {
        auto s = j.get<std::string>();
        for (std::size_t i = 0; i < 3; ++i)
            if (DIALOG_NAMES[i] == s)
                return static_cast<DialogKind>(i);
        return std::nullopt;
    }
    if (j.is_number_unsigned() && j.get<std::uint64_t>() <= 2)
        return static_cast<DialogKind>(j.get<std::uint64_t>());
    return std::nullopt;
}

std::optional<LoadErrorKind> load_error_kind_of(const Json& j)
{
    if (j.is_string())
        return load_error_kind_from_json(j.get<std::string>());
    if (j.is_number_unsigned() && j.get<std::uint64_t>() <= 7)
        return static_cast<LoadErrorKind>(j.get<std::uint64_t>());
    return std::nullopt;
}

std::optional<std::uint32_t> u32_field(const Json& j, const char* key)
{
    auto v = json::u64_field(j, key);
    if (!v || *v > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

} // namespace

std::uint64_t PromptReport::id() const
{
    return std::visit([](const auto& r) { return r.id; }, value);
}

std::string to_json(const PromptReport& report)
{
    OrderedJson j;
    struct Visitor {
        OrderedJson& j;
        void operator()(const DialogReport& r) const
        {
            j["kind"] = "dialog";
            j["id"] = r.id;
            j["dialog"] = std::string(DIALOG_NAMES[static_cast<std::size_t>(r.dialog)]);
            j["message"] = r.message;
            j["default_text"] = r.default_text;
            j["url"] = r.url;
        }
        void operator()(const AuthReport& r) const
        {
            j["kind"] = "auth";
            j["id"] = r.id;
            j["host"] = r.host;
            j["realm"] = r.realm;
            j["proxy"] = r.proxy;
            j["failures"] = r.failures;
        }
        void operator()(const FilesReport& r) const
        {
            j["kind"] = "files";
            j["id"] = r.id;
            j["accept"] = r.accept;
            j["multiple"] = r.multiple;
        }
        void operator()(const DownloadReport& r) const
        {
            j["kind"] = "download";
            j["id"] = r.id;
            j["url"] = r.url;
            j["name"] = r.name;
            j["mime"] = r.mime;
            j["size"] = r.size;
        }
    };
    std::visit(Visitor { j }, report.value);
    return compact(j);
}

std::optional<PromptReport> read_prompt_report(std::string_view text)
{
    auto value = json::parse_untrusted(text);
    if (!value)
        return std::nullopt;
    const Json& j = *value;
    auto kind = json::string_field(j, "kind");
    auto id = json::u64_field(j, "id");
    if (!kind || !id)
        return std::nullopt;
    if (*kind == "dialog") {
        auto message = json::string_field(j, "message");
        auto default_text = json::string_field(j, "default_text");
        auto url = json::string_field(j, "url");
        std::optional<DialogKind> dialog = j.contains("dialog") ? dialog_kind_of(j["dialog"]) : std::nullopt;
        if (!message || !default_text || !url || !dialog)
            return std::nullopt;
        return PromptReport { DialogReport { *id, *dialog, std::move(*message), std::move(*default_text), std::move(*url) } };
    }
    if (*kind == "auth") {
        auto host = json::string_field(j, "host");
        auto realm = json::string_field(j, "realm");
        auto proxy = json::bool_field(j, "proxy");
        auto failures = u32_field(j, "failures");
        if (!host || !realm || !proxy || !failures)
            return std::nullopt;
        return PromptReport { AuthReport { *id, std::move(*host), std::move(*realm), *proxy, *failures } };
    }
    if (*kind == "files") {
        auto multiple = json::bool_field(j, "multiple");
        if (!multiple || !j.contains("accept") || !j["accept"].is_array())
            return std::nullopt;
        std::vector<std::string> accept;
        for (const auto& entry : j["accept"]) {
            if (!entry.is_string())
                return std::nullopt;
            accept.push_back(entry.get<std::string>());
        }
        return PromptReport { FilesReport { *id, std::move(accept), *multiple } };
    }
    if (*kind == "download") {
        auto url = json::string_field(j, "url");
        auto name = json::string_field(j, "name");
        auto mime = json::string_field(j, "mime");
        auto size = json::i64_field(j, "size");
        if (!url || !name || !mime || !size)
            return std::nullopt;
        return PromptReport { DownloadReport { *id, std::move(*url), std::move(*name), std::move(*mime), *size } };
    }
    return std::nullopt;
}

std::string to_json(const Notice& notice)
{
    OrderedJson j;
    if (const auto* e = std::get_if<LoadError>(&notice.value)) {
        j["kind"] = "load-error";
        j["url"] = e->url;
        j["error"] = std::string(json_name(e->error));
        j["code"] = e->code;
        j["text"] = e->text;
    } else {
        const auto& gone = std::get<RendererGone>(notice.value);
        j["kind"] = "renderer-gone";
        j["crashed"] = gone.crashed;
        if (gone.memory)
            j["memory"] = true;
    }
    return compact(j);
}

std::optional<Notice> read_notice(std::string_view text)
{
    auto value = json::parse_untrusted(text);
    if (!value)
        return std::nullopt;
    const Json& j = *value;
    auto kind = json::string_field(j, "kind");
    if (!kind)
        return std::nullopt;
    if (*kind == "load-error") {
        auto url = json::string_field(j, "url");
        auto code = json::i64_field(j, "code");
        auto message = json::string_field(j, "text");
        std::optional<LoadErrorKind> error = j.contains("error") ? load_error_kind_of(j["error"]) : std::nullopt;
        if (!url || !code || !message || !error)
            return std::nullopt;
        return Notice { LoadError { std::move(*url), *error, *code, std::move(*message) } };
    }
    if (*kind == "renderer-gone") {
        auto crashed = json::bool_field(j, "crashed");
        auto memory = j.contains("memory") ? json::bool_field(j, "memory") : std::optional<bool>(false);
        if (!crashed || !memory)
            return std::nullopt;
        return Notice { RendererGone { *crashed, *memory } };
    }
    return std::nullopt;
}

zub_spec::Event prompt_event(const PromptReport& report) { return renderer_event(EVENT_PROMPT, CODE_PROMPT, to_json(report)); }
zub_spec::Event notice_event(const Notice& notice) { return renderer_event(EVENT_NOTICE, CODE_NOTICE, to_json(notice)); }

// ---- Answers

std::string Answer::to_json() const
{
    OrderedJson j;
    j["ok"] = ok;
    if (text)
        j["text"] = *text;
    if (user)
        j["user"] = *user;
    if (password)
        j["password"] = *password;
    if (!paths.empty())
        j["paths"] = paths;
    if (name)
        j["name"] = *name;
    return compact(j);
}

Answer Answer::parse(std::string_view text)
{
    auto value = json::parse_untrusted(text);
    if (!value || !value->is_object())
        return declined();
    const Json& j = *value;
    auto ok = json::bool_field(j, "ok");
    if (!ok)
        return declined();
    Answer answer;
    answer.ok = *ok;
    // An optional key of the wrong type makes the whole answer malformed.
    auto optional_text = [&](const char* key, std::optional<std::string>& out) {
        if (!j.contains(key) || j[key].is_null())
            return true;
        out = json::string_field(j, key);
        return out.has_value();
    };
    if (!optional_text("text", answer.text) || !optional_text("user", answer.user)
        || !optional_text("password", answer.password) || !optional_text("name", answer.name))
        return declined();
    if (j.contains("paths") && !j["paths"].is_null()) {
        if (!j["paths"].is_array())
            return declined();
        for (const auto& p : j["paths"]) {
            if (!p.is_string())
                return declined();
            answer.paths.push_back(p.get<std::string>());
        }
    }
    return answer;
}

// ---- Replies and responders

Reply& Reply::operator=(Reply&& other) noexcept
{
    if (this != &other) {
        if (m_callback)
            answer(Answer::declined());
        m_callback = std::move(other.m_callback);
        m_id = other.m_id;
    }
    return *this;
}

Reply::~Reply()
{
    if (m_callback) {
        try {
            answer(Answer::declined());
        } catch (...) {
            // A reply dropped during unwinding must not end the process.
        }
    }
}

void Reply::answer(Answer answer)
{
    if (!m_callback)
        return;
    Callback callback = std::move(m_callback);
    m_callback = nullptr;
    callback(m_id, std::move(answer));
}

std::string DialogRequest::host() const
{
    auto parsed = zub_url::Url::parse(url);
    return parsed ? std::string(parsed->hostname()) : std::string();
}

void DialogResponder::accept() &&
{
    Answer a;
    a.ok = true;
    m_reply.answer(std::move(a));
}

void DialogResponder::accept_with(std::string text) &&
{
    Answer a;
    a.ok = true;
    a.text = std::move(text);
    m_reply.answer(std::move(a));
}

void DialogResponder::dismiss() && { m_reply.answer(Answer::declined()); }

void AuthResponder::sign_in(std::string user, std::string password) &&
{
    Answer a;
    a.ok = true;
    a.user = std::move(user);
    a.password = std::move(password);
    m_reply.answer(std::move(a));
}

void AuthResponder::cancel() && { m_reply.answer(Answer::declined()); }

// ---- Dispatch

void Handlers::prompt(std::string_view payload, const ReplyTarget& target, const std::shared_ptr<PageDialogs>& page) const
{
    auto report = read_prompt_report(payload);
    if (!report)
        return;
    ReplyTarget sink = target;
    Reply reply(report->id(), [sink](std::uint64_t id, Answer answer) {
        if (sink)
            sink(id, std::move(answer));
    });
    if (auto* r = std::get_if<DialogReport>(&report->value)) {
        if (page)
            page->at(r->url);
        DialogRequest request { r->dialog, std::move(r->message), std::move(r->default_text), std::move(r->url), page };
        if (dialog)
            dialog(std::move(request), DialogResponder(std::move(reply)));
        else
            present_dialog(std::move(request), DialogResponder(std::move(reply)));
    } else if (auto* r = std::get_if<AuthReport>(&report->value)) {
        AuthRequest request { std::move(r->host), std::move(r->realm), r->proxy, r->failures };
        if (auth)
            auth(std::move(request), AuthResponder(std::move(reply)));
        else
            reply.answer(Answer::declined());
    } else if (auto* r = std::get_if<DownloadReport>(&report->value)) {
        DownloadRequest request { std::move(r->url), sanitize_file_name(r->name, "download"), std::move(r->mime),
                                  r->size >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(r->size))
                                               : std::nullopt };
        if (download)
            download(std::move(request), DownloadResponder(std::move(reply)));
        else
            reply.answer(Answer::declined());
    } else {
        detail::choose_files(std::get<FilesReport>(report->value), std::move(reply));
    }
}

void Handlers::notice(std::string_view payload) const
{
    auto notice = read_notice(payload);
    if (!notice)
        return;
    if (const auto* e = std::get_if<LoadError>(&notice->value)) {
        if (load_error)
            load_error(*e);
    } else if (renderer_gone) {
        renderer_gone(std::get<RendererGone>(notice->value));
    }
}

// ---- File filters

AcceptFilter accept_filter(const std::vector<std::string>& accept)
{
    static constexpr std::string_view KNOWN[] = { "png", "jpg", "jpeg", "gif", "webp", "heic", "bmp", "svg", "mp4",
                                                  "mov", "m4v", "webm", "mkv", "3gp", "mp3", "m4a", "aac", "wav", "ogg",
                                                  "flac", "opus", "pdf", "txt", "csv", "json", "zip", "doc", "docx",
                                                  "xls", "xlsx", "ppt", "pptx", "html", "xml", "md", "rtf", "epub" };
    struct TypeEntry {
        std::string_view type;
        std::vector<std::string_view> extensions;
    };
    static const TypeEntry TYPES[] = {
        { "image/*", { "png", "jpg", "jpeg", "gif", "webp", "heic", "bmp", "svg" } },
        { "video/*", { "mp4", "mov", "m4v", "webm", "mkv", "3gp" } },
        { "audio/*", { "mp3", "m4a", "aac", "wav", "ogg", "flac", "opus" } },
        { "image/png", { "png" } },
        { "image/jpeg", { "jpg", "jpeg" } },
        { "image/gif", { "gif" } },
        { "image/webp", { "webp" } },
        { "application/pdf", { "pdf" } },
        { "text/plain", { "txt" } },
        { "text/csv", { "csv" } },
        { "application/json", { "json" } },
        { "application/zip", { "zip" } },
    };

    AcceptFilter filter;
    for (std::size_t i = 0; i < accept.size(); ++i) {
        if (i)
            filter.label += ", ";
        filter.label += accept[i];
    }
    auto add = [&](std::string_view ext) {
        if (std::find(filter.extensions.begin(), filter.extensions.end(), ext) == filter.extensions.end())
            filter.extensions.emplace_back(ext);
    };
    for (const auto& entry : accept) {
        std::string_view rest = entry;
        for (;;) {
            auto comma = rest.find(',');
            std::string piece = zub_base::ascii::lower(zub_base::ascii::trim(rest.substr(0, comma)));
            if (!piece.empty()) {
                bool known = false;
                if (piece.starts_with('.')) {
                    std::string_view ext = std::string_view(piece).substr(1);
                    if (std::find(std::begin(KNOWN), std::end(KNOWN), ext) != std::end(KNOWN)) {
                        add(ext);
                        known = true;
                    }
                } else {
                    for (const auto& t : TYPES)
                        if (t.type == piece) {
                            for (auto ext : t.extensions)
                                add(ext);
                            known = true;
                            break;
                        }
                }
                if (!known) {
                    filter.extensions.clear();
                    return filter;
                }
            }
            if (comma == std::string_view::npos)
                break;
            rest = rest.substr(comma + 1);
        }
    }
    return filter;
}

// ---- Trusted hosts

namespace {
struct TrustedHosts {
    std::mutex mutex;
    std::vector<std::string> hosts;
};
// Leaked: any thread may ask until the process ends.
TrustedHosts& trusted()
{
    static auto* t = new TrustedHosts;
    return *t;
}
} // namespace

void trust_host(std::string_view host)
{
    std::string lowered = zub_base::ascii::lower(host);
    if (lowered.empty())
        return;
    std::lock_guard lock(trusted().mutex);
    auto& hosts = trusted().hosts;
    if (std::find(hosts.begin(), hosts.end(), lowered) == hosts.end())
        hosts.push_back(std::move(lowered));
}

bool host_trusted(std::string_view host)
{
    std::string lowered = zub_base::ascii::lower(host);
    std::lock_guard lock(trusted().mutex);
    const auto& hosts = trusted().hosts;
    return std::find(hosts.begin(), hosts.end(), lowered) != hosts.end();
}

} // namespace zub_piece_webview::browsing

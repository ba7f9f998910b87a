#include <zub_piece_webview/renderer.hpp>

#include <atomic>
#include <set>

#include <fmt/core.h>

#include <zub_base/utf8.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_reactive/scope.hpp>

#include "../lib/json.hpp"

namespace zub_piece_webview {

std::string_view debug_name(WebRenderer renderer) { return renderer == WebRenderer::Servo ? "Servo" : "WebView"; }

namespace {

constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325ULL;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3ULL;

// The identifier as a quoted, escaped text, the way the key has always been written.
void append_quoted(std::string& out, std::string_view text)
{
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = pos;
        auto cp = zub_base::utf8::decode(text, pos);
        if (!cp) {
            pos = start + 1;
            out += fmt::format("\\u{{{:x}}}", 0xFFFD);
            continue;
        }
        switch (*cp) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case 0:
            out += "\\0";
            break;
        default:
            if (*cp < 0x20 || (*cp >= 0x7F && *cp <= 0x9F))
                out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(*cp));
            else
                out.append(text.substr(start, pos - start));
        }
    }
    out += '"';
}

} // namespace

std::string WebProfile::storage_key() const
{
    std::string text = name;
    text += ':';
    if (identifier) {
        text += "Some(";
        append_quoted(text, *identifier);
        text += ')';
    } else {
        text += "None";
    }
    text += ':';
    text += is_private ? "true" : "false";
    std::uint64_t hash = FNV_OFFSET;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= FNV_PRIME;
    }
    return fmt::format("zub-{:016x}", hash);
}

std::string_view WebPatch::kind_name() const
{
    static constexpr std::string_view NAMES[] = { "Navigate",       "GoBack",        "GoForward",   "Stop",
                                                  "Reload",         "ReloadFromOrigin", "Eval",     "ReportState",
                                                  "SetZoom",        "SetDesktopMode", "SetJavaScript", "SetRuleLists",
                                                  "AnswerMessage",  "AnswerMedia",   "AnswerPrompt" };
    return NAMES[value.index()];
}

std::string WebPatch::debug_text() const
{
    if (const auto* p = std::get_if<Eval>(&value))
        return fmt::format("Eval({})", p->id);
    if (const auto* p = std::get_if<AnswerMessage>(&value))
        return fmt::format("AnswerMessage({})", p->id);
    if (const auto* p = std::get_if<AnswerMedia>(&value))
        return fmt::format("AnswerMedia({})", p->id);
    if (const auto* p = std::get_if<AnswerPrompt>(&value))
        return fmt::format("AnswerPrompt({})", p->id);
    return std::string(kind_name());
}

// ---- Registries

namespace renderer {

std::string_view message(RegistrationError error)
{
    switch (error) {
    case RegistrationError::Unavailable:
        return "renderer host is unavailable in this build";
    case RegistrationError::NotUiThread:
        return "register the renderer on the UI thread";
    case RegistrationError::AlreadyRegistered:
        return "renderer already registered by another adapter";
    case RegistrationError::NativeRenderer:
        return "the native renderer cannot be replaced";
    }
    return "renderer host is unavailable in this build";
}

namespace {

// Filled once, never emptied: a registration lasts for the rest of the process.
template <class Host>
std::atomic<const Host*>& servo_slot()
{
    static std::atomic<const Host*> slot { nullptr };
    return slot;
}

template <class Host>
zub_base::Result<void, RegistrationError> register_in_slot(WebRenderer renderer, const Host& host)
{
    if (renderer == WebRenderer::WebView)
        return zub_base::Err { RegistrationError::NativeRenderer };
    const Host* expected = nullptr;
    auto& slot = servo_slot<Host>();
    if (slot.compare_exchange_strong(expected, &host, std::memory_order_acq_rel) || expected == &host)
        return {};
    return zub_base::Err { RegistrationError::AlreadyRegistered };
}

std::set<RNode>& surface_nodes()
{
    thread_local std::set<RNode> nodes;
    return nodes;
}

} // namespace

namespace gtk {
zub_base::Result<void, RegistrationError> register_host(WebRenderer renderer, const Host& host)
{
    return register_in_slot(renderer, host);
}
const Host* get(WebRenderer renderer)
{
    if (renderer == WebRenderer::WebView)
        return nullptr;
    return servo_slot<Host>().load(std::memory_order_acquire);
}
} // namespace gtk

namespace surface {
zub_base::Result<void, RegistrationError> register_host(WebRenderer renderer, const Host& host)
{
    if (!zub_core::tree::has_tree())
        return zub_base::Err { RegistrationError::NotUiThread };
    return register_in_slot(renderer, host);
}
const Host* get(WebRenderer renderer)
{
    if (renderer == WebRenderer::WebView)
        return nullptr;
    return servo_slot<Host>().load(std::memory_order_acquire);
}
bool owns(RNode node) { return surface_nodes().contains(node); }
void attach(const Host& host, zub_core::build::BuildCx& cx, RNode node, const WebProps& props)
{
    surface_nodes().insert(node);
    const Host* h = &host;
    zub_reactive::Scope::current().on_cleanup([h, node] {
        surface_nodes().erase(node);
        if (h->detach)
            h->detach(node);
    });
    if (host.attach)
        host.attach(cx, node, props);
}
} // namespace surface

std::optional<Capabilities> capabilities(WebRenderer renderer)
{
    if (renderer == WebRenderer::WebView)
        return std::nullopt;
    if (const auto* host = surface::get(renderer))
        return host->capabilities;
    if (const auto* host = gtk::get(renderer))
        return host->capabilities;
    return std::nullopt;
}

void send_patch(RNode node, WebPatch patch)
{
    if (surface::owns(node)) {
        if (const auto* host = surface::get(WebRenderer::Servo); host && host->send)
            host->send(node, patch);
        return;
    }
    zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.patch(node, std::any(std::move(patch)), false); });
}

std::string success_json(std::string_view json)
{
    std::string out = "1";
    out += SEPARATOR;
    auto value = detail::parse_untrusted(json, MAX_EVAL_REPLY_BYTES);
    out += value ? detail::dump(*value) : std::string("null");
    return out;
}

std::string engine_error(std::string_view name, std::string_view message)
{
    std::string out = "0";
    out += SEPARATOR;
    out += name;
    out += SEPARATOR;
    out += message;
    return out;
}

std::optional<std::string> data_request(std::string_view script)
{
    constexpr std::string_view MARKER = "zub-web-data:";
    if (script.size() <= 12 || !script.starts_with(MARKER))
        return std::nullopt;
    auto value = detail::parse_untrusted(script.substr(MARKER.size()));
    return value ? detail::dump(*value) : std::string("null");
}

resources::ResourceResponse resource_response(std::uint64_t provider, std::string_view url, std::string_view method,
                                              std::string_view range)
{
    return resources::respond(provider, url, method, range);
}

} // namespace renderer

// ---- Capability queries

namespace {
// The host that serves the second engine, when it reports capabilities.
std::optional<Capabilities> servo_caps()
{
    auto caps = renderer::capabilities(WebRenderer::Servo);
    if (!caps || !caps->reports())
        return std::nullopt;
    return caps;
}
Support support_of(std::uint8_t byte)
{
    return byte <= 2 ? static_cast<Support>(byte) : Support::Unsupported;
}
} // namespace

bool available(WebRenderer renderer) { return renderer == WebRenderer::WebView || servo_caps().has_value(); }

Support zoom_support(WebRenderer renderer)
{
    if (renderer == WebRenderer::WebView)
        return Support::Native;
    return servo_caps() ? Support::Native : Support::Unsupported;
}

// Sub-resources of WebKitGTK views are decided by a web-process extension,
// not by the piece's hooks.
Support request_filter_support(WebRenderer renderer)
{
    if (renderer == WebRenderer::WebView)
        return Support::Native;
    return servo_caps() ? Support::Native : Support::Unsupported;
}

Support private_browsing_support(WebRenderer renderer)
{
    if (renderer == WebRenderer::WebView)
        return Support::Native;
    auto caps = servo_caps();
    return caps ? support_of(caps->private_browsing) : Support::Unsupported;
}

Support profile_support(WebRenderer renderer)
{
    if (renderer == WebRenderer::WebView)
        return profile_support();
    auto caps = servo_caps();
    return caps ? support_of(caps->profiles) : Support::Unsupported;
}

Support clear_data_support(WebRenderer renderer)
{
    if (renderer == WebRenderer::WebView)
        return Support::Native;
    auto caps = servo_caps();
    return caps ? support_of(caps->clear_data) : Support::Unsupported;
}

Support profile_support() { return Support::Native; }

} // namespace zub_piece_webview

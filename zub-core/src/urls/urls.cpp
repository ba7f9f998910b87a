#include <zub_core/urls/urls.hpp>

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

#include <zub_base/ascii.hpp>
#include <zub_base/env.hpp>
#include <zub_base/utf8.hpp>
#include <zub_core/nav/requests.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/runtime.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_spec/locale_hints.hpp>

#include "tree/seams.hpp"
#include "tree/thread_state.hpp"

namespace zub_core::urls {

namespace {

struct Queues {
    std::mutex mutex;
    std::deque<std::string> pending;
    std::deque<std::string> shared;
};

// Leaked: any thread may queue until the process ends.
Queues& queues()
{
    static auto* q = new Queues;
    return *q;
}

struct Handlers {
    std::vector<UrlHandler> url;
    std::vector<SharedTextHandler> shared;
};

using Tls = zub_core::detail::ThreadState<Handlers>;
Handlers& handlers() { return Tls::get("zub_core::urls"); }

std::optional<std::string> pop(std::deque<std::string> Queues::*queue)
{
    auto& q = queues();
    std::lock_guard lock(q.mutex);
    auto& items = q.*queue;
    if (items.empty())
        return std::nullopt;
    std::string front = std::move(items.front());
    items.pop_front();
    return front;
}

void push(std::deque<std::string> Queues::*queue, std::string item)
{
    auto& q = queues();
    std::lock_guard lock(q.mutex);
    (q.*queue).push_back(std::move(item));
}

// Without a poster the item waits; the drain of a later request takes it too.
void post(void (*drain_fn)())
{
    if (zub_reactive::has_main_poster())
        zub_reactive::on_main([drain_fn] { drain_fn(); });
}

// The Unicode White_Space property.
bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_blank(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto cp = zub_base::utf8::decode(text, pos);
        if (!cp || !is_white_space(*cp))
            return false;
    }
    return true;
}

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Where a link candidate starting at `from` ends.
std::size_t link_end(std::string_view text, std::size_t from)
{
    std::size_t pos = from;
    while (pos < text.size()) {
        std::size_t at = pos;
        auto cp = zub_base::utf8::decode(text, pos);
        if (!cp) {
            pos = at + 1; // a stray byte is part of the candidate
            continue;
        }
        if (is_white_space(*cp) || *cp == '"' || *cp == '<' || *cp == '>' || *cp == '`' || *cp == 0x1F)
            return at;
    }
    return text.size();
}

std::string_view trim_link_end(std::string_view link)
{
    constexpr std::string_view TRAILING = ",.!'*:;?";
    for (bool changed = true; changed;) {
        changed = false;
        while (!link.empty() && TRAILING.find(link.back()) != std::string_view::npos) {
            link.remove_suffix(1);
            changed = true;
        }
        for (auto [open, close] : { std::pair { '(', ')' }, std::pair { '[', ']' } }) {
            if (!link.empty() && link.back() == close
                && std::count(link.begin(), link.end(), close) > std::count(link.begin(), link.end(), open)) {
                link.remove_suffix(1);
                changed = true;
            }
        }
    }
    return link;
}

} // namespace

// ---- URLs

void request_open_url(std::string_view url)
{
    if (url.empty())
        return;
    push(&Queues::pending, std::string(url));
    post(&drain);
}

void drain()
{
    while (auto url = pop(&Queues::pending)) {
        // A copy, so handlers may register or unregister handlers while running.
        std::vector<UrlHandler> snapshot = handlers().url;
        bool handled = false;
        for (const auto& handler : snapshot) {
            if (handler(*url)) {
                handled = true;
                break;
            }
        }
        if (handled)
            continue;
        nav::request_route(zub_spec::route_of_url(*url));
    }
}

void on_open_url(UrlHandler handler)
{
    handlers().url.push_back(handler);
    zub_reactive::Scope::current().on_cleanup([handler] {
        if (Handlers* h = Tls::get_or_null())
            std::erase_if(h->url, [&](const UrlHandler& entry) { return entry.shares_with(handler); });
    });
}

// ---- Shared text

void request_shared_text(std::string_view text, std::optional<std::string_view> extra)
{
    if (auto link = web_link_in(text)) {
        request_open_url(*link);
        return;
    }
    if (extra) {
        if (auto link = web_link_in(*extra)) {
            request_open_url(*link);
            return;
        }
    }
    std::string_view chosen = !is_blank(text) ? text : extra.value_or(std::string_view());
    if (is_blank(chosen))
        return;
    push(&Queues::shared, std::string(chosen));
    post(&drain_shared);
}

void drain_shared()
{
    for (;;) {
        if (handlers().shared.empty())
            return; // texts wait for a handler
        SharedTextHandler handler = handlers().shared.back();
        auto text = pop(&Queues::shared);
        if (!text)
            return;
        handler(*text);
    }
}

void on_shared_text(SharedTextHandler handler)
{
    handlers().shared.push_back(std::move(handler));
    drain_shared();
}

// ---- Links

std::optional<std::string_view> web_link_in(std::string_view text)
{
    std::string lower = zub_base::ascii::lower(text);
    std::size_t from = 0;
    for (;;) {
        std::size_t g = lower.find("http", from);
        if (g == std::string::npos)
            return std::nullopt;
        from = g + 4;
        std::string_view rest = std::string_view(lower).substr(g);
        std::size_t prefix = rest.starts_with("https://") ? 8 : rest.starts_with("http://") ? 7 : 0;
        if (prefix == 0 || (g > 0 && is_ascii_alnum(text[g - 1])))
            continue;
        std::string_view link = trim_link_end(text.substr(g, link_end(text, g) - g));
        if (link.size() > prefix && link[prefix] != '/')
            return link;
    }
}

std::string launch_link(std::string_view route)
{
    auto scheme = zub_base::env::get_unicode("ZUB_APP_SCHEME");
    std::string out = scheme && !scheme->empty() ? *scheme : std::string("velto");
    out += "://";
    out += route;
    return out;
}

} // namespace zub_core::urls

// This service's handlers for the tree.
ZUB_TREE_HANDLERS(urls, Urls, {
    .request_open_url = urls::request_open_url,
});

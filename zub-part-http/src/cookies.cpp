#include <zub_part_http/cookies.hpp>

#include <algorithm>
#include <limits>

#include <zub_base/ascii.hpp>
#include <zub_base/files.hpp>
#include <zub_base/log.hpp>
#include <zub_base/parse.hpp>
#include <zub_url/public_suffix.hpp>
#include <zub_url/url.hpp>

namespace zub_part_http {

namespace {

using zub_base::ascii::trim;

std::string ascii_lower(std::string_view s) { return zub_base::ascii::lower(s); }

bool is_ip(const zub_url::Url& url)
{
    return url.host_type() == zub_url::HostType::Ipv4 || url.host_type() == zub_url::HostType::Ipv6;
}

bool domain_matches(std::string_view host, const Cookie& c, bool host_is_ip)
{
    if (host == c.domain)
        return true;
    if (c.host_only || host_is_ip)
        return false;
    return host.size() > c.domain.size() && host.ends_with(c.domain) && host[host.size() - c.domain.size() - 1] == '.';
}

bool path_matches(std::string_view request_path, std::string_view cookie_path)
{
    if (request_path == cookie_path)
        return true;
    if (!request_path.starts_with(cookie_path))
        return false;
    return cookie_path.ends_with('/') || request_path[cookie_path.size()] == '/';
}

bool has_line_breaks_or_tabs(std::string_view s) { return s.find_first_of("\t\n\r") != std::string_view::npos; }

} // namespace

std::optional<Cookie> parse_set_cookie(const zub_url::Url& url, std::string_view header_value, Time now)
{
    std::string_view pair = header_value.substr(0, header_value.find(';'));
    std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    Cookie c;
    c.name = std::string(trim(pair.substr(0, eq)));
    c.value = std::string(trim(pair.substr(eq + 1)));
    std::string_view host = url.hostname();
    if (c.name.empty() || host.empty())
        return std::nullopt;
    c.domain = ascii_lower(host);
    std::string_view url_path = url.pathname();
    std::size_t last = url_path.rfind('/');
    c.path = (last == std::string_view::npos || last == 0) ? "/" : std::string(url_path.substr(0, last));

    std::optional<Time> expires;
    std::optional<std::int64_t> max_age;
    bool has_max_age = false;
    std::optional<std::string> domain_attr;
    std::string_view rest = header_value.size() > pair.size() ? header_value.substr(pair.size() + 1) : std::string_view {};
    while (true) {
        std::size_t semi = rest.find(';');
        std::string_view attr = rest.substr(0, semi);
        std::size_t aeq = attr.find('=');
        std::string name = ascii_lower(trim(attr.substr(0, aeq)));
        std::string_view value = aeq == std::string_view::npos ? std::string_view {} : trim(attr.substr(aeq + 1));
        if (name == "expires") {
            expires = parse_http_date(value);
            if (!expires) {
                std::string blanked(value);
                std::replace(blanked.begin(), blanked.end(), '-', ' ');
                expires = parse_http_date(blanked);
            }
        } else if (name == "max-age") {
            max_age = zub_base::parse::decimal<std::int64_t>(value);
            has_max_age = true;
        } else if (name == "domain") {
            std::string_view d = value;
            while (!d.empty() && d.front() == '.')
                d.remove_prefix(1);
            if (!d.empty())
                domain_attr = ascii_lower(d);
        } else if (name == "path") {
            if (!value.empty() && value.front() == '/')
                c.path = std::string(value);
        } else if (name == "secure") {
            c.secure = true;
        } else if (name == "httponly") {
            c.http_only = true;
        }
        if (semi == std::string_view::npos)
            break;
        rest.remove_prefix(semi + 1);
    }

    if (domain_attr) {
        const std::string& d = *domain_attr;
        if (d == c.domain) {
            c.host_only = false;
        } else if (zub_url::is_public_suffix(d)) {
            return std::nullopt;
        } else if (c.domain.size() > d.size() && c.domain.ends_with(d) && c.domain[c.domain.size() - d.size() - 1] == '.'
                   && !is_ip(url)) {
            c.domain = d;
            c.host_only = false;
        } else {
            return std::nullopt;
        }
    }

    if (has_max_age && max_age) {
        if (*max_age <= 0) {
            c.expires = Time {};
        } else {
            using Rep = Time::duration::rep;
            Rep micros = 0, at = 0;
            if (!__builtin_mul_overflow(static_cast<Rep>(*max_age), Rep { 1'000'000 }, &micros)
                && !__builtin_add_overflow(now.time_since_epoch().count(), micros, &at))
                c.expires = Time(Time::duration(at));
        }
    } else {
        c.expires = expires;
    }

    std::string_view scheme = url.scheme();
    if (c.secure && scheme != "https" && scheme != "wss")
        return std::nullopt;
    return c;
}

std::optional<std::string> encode_cookie_line(const Cookie& c)
{
    if (!c.expires || c.expires->time_since_epoch().count() < 0)
        return std::nullopt;
    for (const std::string* field : { &c.name, &c.value, &c.domain, &c.path })
        if (has_line_breaks_or_tabs(*field))
            return std::nullopt;
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(c.expires->time_since_epoch()).count();
    std::string flags;
    if (c.secure)
        flags += 's';
    if (c.http_only)
        flags += 'h';
    if (c.host_only)
        flags += 'o';
    return c.name + '\t' + c.value + '\t' + c.domain + '\t' + c.path + '\t' + std::to_string(seconds) + '\t' + flags;
}

std::optional<Cookie> decode_cookie_line(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    if (fields.size() < 5)
        return std::nullopt;
    auto expiry = zub_base::parse::decimal<std::uint64_t>(fields[4]);
    if (!expiry)
        return std::nullopt;
    std::uint64_t seconds = *expiry;
    using Rep = Time::duration::rep;
    Rep micros = 0;
    if (seconds > static_cast<std::uint64_t>(std::numeric_limits<Rep>::max())
        || __builtin_mul_overflow(static_cast<Rep>(seconds), Rep { 1'000'000 }, &micros))
        return std::nullopt;
    Cookie c;
    c.name = std::string(fields[0]);
    c.value = std::string(fields[1]);
    c.domain = std::string(fields[2]);
    c.path = std::string(fields[3]);
    c.expires = Time(Time::duration(micros));
    std::string_view flags = fields.size() > 5 ? fields[5] : std::string_view {};
    c.secure = flags.find('s') != std::string_view::npos;
    c.http_only = flags.find('h') != std::string_view::npos;
    c.host_only = flags.find('o') != std::string_view::npos;
    return c;
}

CookieJar::CookieJar(std::filesystem::path path)
    : m_path(std::move(path))
{
    zub_base::remove_stale_temporaries(*m_path);
    auto text = zub_base::read_file(*m_path);
    if (text.is_error()) {
        ZUB_WARN("zub_part_http::cookies", "{}", text.error().message());
        return;
    }
    if (!text.value())
        return;
    Time now = now_time();
    std::string_view rest = *text.value();
    while (!rest.empty()) {
        std::size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        if (auto c = decode_cookie_line(line); c && c->expires && *c->expires > now)
            m_entries.push_back({ std::move(*c), m_next.fetch_add(1) });
        if (lf == std::string_view::npos)
            break;
        rest.remove_prefix(lf + 1);
    }
}

void CookieJar::store_all(const zub_url::Url& url, const std::vector<std::string>& header_values, Time now)
{
    bool any = false;
    {
        std::lock_guard lock(m_mutex);
        for (const std::string& value : header_values) {
            auto parsed = parse_set_cookie(url, value, now);
            if (!parsed)
                continue;
            any = true;
            std::uint64_t sequence = 0;
            auto same = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
                return e.cookie.name == parsed->name && e.cookie.domain == parsed->domain && e.cookie.path == parsed->path;
            });
            if (same != m_entries.end()) {
                sequence = same->sequence;
                m_entries.erase(same);
            } else {
                sequence = m_next.fetch_add(1);
            }
            if (!parsed->expires || *parsed->expires > now)
                m_entries.push_back({ std::move(*parsed), sequence });
        }
        std::erase_if(m_entries, [&](const Entry& e) { return e.cookie.expires && *e.cookie.expires <= now; });
    }
    if (any)
        save();
}

std::optional<std::string> CookieJar::header_for(const zub_url::Url& url) const
{
    std::string host = ascii_lower(url.hostname());
    if (host.empty())
        return std::nullopt;
    bool secure = url.scheme() == "https" || url.scheme() == "wss";
    bool host_is_ip = is_ip(url);
    std::string_view path = url.pathname();
    Time now = now_time();
    std::vector<const Entry*> applying;
    std::lock_guard lock(m_mutex);
    for (const Entry& e : m_entries) {
        const Cookie& c = e.cookie;
        if (c.expires && !(now < *c.expires))
            continue;
        if (c.secure && !secure)
            continue;
        if (!domain_matches(host, c, host_is_ip) || !path_matches(path, c.path))
            continue;
        applying.push_back(&e);
    }
    if (applying.empty())
        return std::nullopt;
    std::stable_sort(applying.begin(), applying.end(), [](const Entry* a, const Entry* b) {
        if (a->cookie.path.size() != b->cookie.path.size())
            return a->cookie.path.size() > b->cookie.path.size();
        return a->sequence < b->sequence;
    });
    std::string out;
    for (const Entry* e : applying) {
        if (!out.empty())
            out += "; ";
        out += e->cookie.name + "=" + e->cookie.value;
    }
    return out;
}

std::optional<std::string> CookieJar::header(std::string_view url_text) const
{
    auto url = zub_url::Url::parse(url_text);
    if (url.is_error())
        return std::nullopt;
    return header_for(url.value());
}

std::vector<Cookie> CookieJar::cookies() const
{
    Time now = now_time();
    std::vector<Cookie> out;
    std::lock_guard lock(m_mutex);
    for (const Entry& e : m_entries)
        if (!e.cookie.expires || now < *e.cookie.expires)
            out.push_back(e.cookie);
    return out;
}

void CookieJar::clear()
{
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }
    save();
}

void CookieJar::save() const
{
    if (!m_path)
        return;
    // One save at a time, each building its text under the entry lock, so the
    // last save always writes the newest entries and no two writes interleave.
    std::lock_guard saving(m_save_mutex);
    std::string text;
    {
        std::lock_guard lock(m_mutex);
        for (const Entry& e : m_entries)
            if (auto line = encode_cookie_line(e.cookie))
                text += *line + '\n';
    }
    std::error_code ignored;
    std::filesystem::create_directories(m_path->parent_path(), ignored);
    auto written = zub_base::write_file_atomically(*m_path, text, zub_base::FileMode::Private);
    if (written.is_error())
        ZUB_WARN("zub_part_http::cookies", "{}", written.error().message());
}

} // namespace zub_part_http

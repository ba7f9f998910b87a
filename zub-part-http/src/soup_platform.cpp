#include "soup_platform.hpp"

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <string>

#include <zub_base/files.hpp>
#include <zub_base/owned.hpp>

namespace zub_part_http {

SoupCookieJar* platform_cookie_jar()
{
    // Leaked on purpose: transports on their own threads use it until the end.
    static SoupCookieJar* const jar = [] {
        SoupCookieJar* made = soup_cookie_jar_new();
        soup_cookie_jar_set_accept_policy(made, SOUP_COOKIE_JAR_ACCEPT_ALWAYS);
        return made;
    }();
    return jar;
}

namespace {

void free_cookies(GSList* cookies) { g_slist_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free)); }
using OwnedCookies = zub_base::Owned<GSList, free_cookies>;

Cookie cookie_of(SoupCookie* c)
{
    Cookie out;
    out.name = soup_cookie_get_name(c);
    out.value = soup_cookie_get_value(c);
    std::string domain = soup_cookie_get_domain(c) ? soup_cookie_get_domain(c) : "";
    out.host_only = domain.empty() || domain.front() != '.';
    out.domain = domain.substr(std::min(domain.find_first_not_of('.'), domain.size()));
    out.path = soup_cookie_get_path(c) ? soup_cookie_get_path(c) : "";
    if (GDateTime* expires = soup_cookie_get_expires(c))
        out.expires = Time(std::chrono::seconds(std::max<gint64>(g_date_time_to_unix(expires), 0)));
    out.secure = soup_cookie_get_secure(c);
    out.http_only = soup_cookie_get_http_only(c);
    return out;
}

} // namespace

std::vector<Cookie> cookies_of(SoupCookieJar* jar)
{
    std::vector<Cookie> out;
    OwnedCookies all(soup_cookie_jar_all_cookies(jar));
    for (GSList* it = all.get(); it; it = it->next)
        out.push_back(cookie_of(static_cast<SoupCookie*>(it->data)));
    return out;
}

void clear_cookies_of(SoupCookieJar* jar)
{
    OwnedCookies all(soup_cookie_jar_all_cookies(jar));
    for (GSList* it = all.get(); it; it = it->next)
        soup_cookie_jar_delete_cookie(jar, static_cast<SoupCookie*>(it->data));
}

SoupCache* make_platform_cache(std::uint64_t disk_bytes, std::filesystem::path& dir)
{
    static std::atomic<std::uint64_t> made { 0 };
    auto base = zub_base::private_temp_dir();
    if (base.is_error())
        return nullptr;
    dir = base.value() / ("soup-cache-" + std::to_string(made.fetch_add(1)));
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error)
        return nullptr;
    SoupCache* cache = soup_cache_new(dir.c_str(), SOUP_CACHE_SINGLE_USER);
    soup_cache_set_max_size(cache, static_cast<guint>(std::min<std::uint64_t>(disk_bytes, UINT_MAX)));
    return cache;
}

} // namespace zub_part_http

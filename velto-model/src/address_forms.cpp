// The forms in which addresses are shown, stored and compared, site identity
// and the user-agent presets.

#include <velto_model/address.hpp>

#include "text.hpp"
#include "web_address.hpp"

#include <zub_base/utf8.hpp>
#include <zub_url/idna.hpp>
#include <zub_url/url.hpp>

#include <unicode/uchar.h>
#include <unicode/uspoof.h>

#include <algorithm>
#include <array>
#include <vector>
#include <zub_base/parse.hpp>

namespace velto_model::address {

namespace {

using zub_url::HostType;
using zub_url::Url;

std::optional<Url> parse(std::string_view address)
{
    auto parsed = Url::parse(address);
    if (!parsed)
        return std::nullopt;
    return std::move(parsed.value());
}

bool is_web(const Url& url)
{
    return url.scheme() == "http" || url.scheme() == "https";
}

// User names and passwords stay in the loaded address only.
void drop_credentials(Url& url)
{
    if (url.has_credentials()) {
        url.set_username("");
        url.set_password("");
    }
}

template <std::size_t N>
bool one_of(std::string_view value, const std::array<std::string_view, N>& set)
{
    return std::find(set.begin(), set.end(), value) != set.end();
}


bool is_escape(std::string_view text, std::size_t i)
{
    return i + 2 < text.size() && text[i] == '%' && zub_base::parse::is_hex_digit(text[i + 1])
           && zub_base::parse::is_hex_digit(text[i + 2]);
}

// Decoding these would give an address that loads something else: "%"
// starts a new escape, "/", "\\", "?", "#" and dot segments change the
// address's structure, and the other reserved characters change what a
// server reads from the path or query ("%26" is data, "&" splits fields).
bool keeps_escape(unsigned char byte)
{
    return std::string_view("%/\\?#.:@[]!$&'()*+,;=").find(static_cast<char>(byte)) != std::string_view::npos;
}

bool is_control(char32_t cp)
{
    return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F);
}

// Bidirectional and other format controls stay encoded so that the edited
// text cannot look like another address.
bool is_format_control(char32_t cp)
{
    return u_charType(static_cast<UChar32>(cp)) == U_FORMAT_CHAR;
}

// Percent-decodes a run of escapes; none when the run is not UTF-8 or holds
// white space or a control character.
std::optional<std::string> decode_run(std::string_view escapes)
{
    std::string bytes;
    std::vector<std::size_t> origin; // where each decoded byte's escape starts
    for (std::size_t i = 0; i < escapes.size(); i += 3) {
        bytes.push_back(static_cast<char>(zub_base::parse::hex_digit(escapes[i + 1]).value_or(0) * 16
                                          + zub_base::parse::hex_digit(escapes[i + 2]).value_or(0)));
        origin.push_back(i);
    }
    std::string out;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t start = pos;
        auto cp = zub_base::utf8::decode(bytes, pos);
        if (!cp)
            return std::nullopt;
        if (text::is_white_space(*cp) || is_control(*cp))
            return std::nullopt;
        if ((*cp < 0x80 && keeps_escape(static_cast<unsigned char>(*cp))) || is_format_control(*cp))
            out += escapes.substr(origin[start], (pos - start) * 3);
        else
            out.append(bytes, start, pos - start);
    }
    return out;
}

// Checks are thread safe on one configured checker. Highly restrictive lets
// Latin mix only with the scripts written beside it (Han with Hiragana and
// Katakana, Bopomofo or Hangul); Armenian or Cyrillic among Latin letters
// never shows in Unicode.
const USpoofChecker* spoof_checker()
{
    static USpoofChecker* const checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker* made = uspoof_open(&status);
        if (U_FAILURE(status))
            return static_cast<USpoofChecker*>(nullptr);
        uspoof_setChecks(made, USPOOF_RESTRICTION_LEVEL | USPOOF_INVISIBLE | USPOOF_MIXED_NUMBERS, &status);
        uspoof_setRestrictionLevel(made, USPOOF_HIGHLY_RESTRICTIVE);
        if (U_FAILURE(status)) {
            uspoof_close(made);
            return static_cast<USpoofChecker*>(nullptr);
        }
        return made;
    }();
    return checker;
}

// Latin letters that read as an ASCII letter, some of which the lookalike
// skeleton keeps apart ("ǝ" for "e", "ĸ" for "k"): a label holding one is
// never shown in Unicode.
constexpr std::array<char32_t, 30> LATIN_LOOKALIKES = {
    0x0131, // dotless i
    0x0138, // kra
    0x017F, // long s
    0x01C0, // dental click, an l
    0x01DD, // turned e
    0x0237, // dotless j
    0x0251, // alpha
    0x0261, // script g
    0x0269, // iota
    0x026A, 0x0274, 0x0280, 0x028F, 0x029C, 0x029F, // small capitals i, n, r, y, h, l
    0x1D00, 0x1D04, 0x1D05, 0x1D07, 0x1D0A, 0x1D0B, 0x1D0D, 0x1D0F, // small capitals a, c, d, e, j, k, m, o
    0x1D18, 0x1D1B, 0x1D1C, 0x1D20, 0x1D21, 0x1D22, // small capitals p, t, u, v, w, z
    0x0250, // turned a
};

bool has_latin_lookalike(std::string_view label)
{
    std::size_t pos = 0;
    while (pos < label.size()) {
        auto cp = zub_base::utf8::decode(label, pos);
        if (cp && std::find(LATIN_LOOKALIKES.begin(), LATIN_LOOKALIKES.end(), *cp) != LATIN_LOOKALIKES.end())
            return true;
    }
    return false;
}

// A label beyond ASCII whose lookalike skeleton is plain ASCII reads as an
// ASCII label: wholly in another script ("аррӏе" as "apple"), mixed with Latin,
// or in Latin letters that look like others ("ɑpple", "paypaı").
bool passes_for_ascii(const USpoofChecker* checker, std::string_view label)
{
    auto size = static_cast<int32_t>(label.size());
    UErrorCode status = U_ZERO_ERROR;
    std::string skeleton(label.size() * 2 + 16, '\0');
    int32_t length = uspoof_getSkeletonUTF8(checker, 0, label.data(), size, skeleton.data(),
                                            static_cast<int32_t>(skeleton.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        skeleton.resize(static_cast<std::size_t>(length));
        length = uspoof_getSkeletonUTF8(checker, 0, label.data(), size, skeleton.data(), length, &status);
    }
    if (U_FAILURE(status))
        return true;
    std::string_view shown(skeleton.data(), static_cast<std::size_t>(length));
    return std::all_of(shown.begin(), shown.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// Whether a decoded label may be shown in Unicode: one script (or a mix the
// highly restrictive profile allows), no Latin lookalike letter and no
// lookalike of an ASCII label.
bool safe_to_show(std::string_view label)
{
    const USpoofChecker* checker = spoof_checker();
    if (!checker)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    int32_t failed = uspoof_checkUTF8(checker, label.data(), static_cast<int32_t>(label.size()), nullptr, &status);
    return U_SUCCESS(status) && failed == 0 && !has_latin_lookalike(label) && !passes_for_ascii(checker, label);
}

// The host in Unicode where that cannot mislead; a label that could keeps
// its "xn--" form.
std::string shown_host(std::string_view host)
{
    std::string out;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = host.find('.', start);
        std::string_view label
            = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        std::string decoded = zub_url::domain_to_unicode(label);
        out += text::ascii_istarts_with(label, "xn--") && !safe_to_show(decoded) ? std::string(label) : decoded;
        if (dot == std::string_view::npos)
            return out;
        out += '.';
        start = dot + 1;
    }
}

constexpr std::array<UserAgentPreset, 6> PRESETS = { {
    { "safari-iphone", "Safari (iPhone)",
      "Mozilla/5.0 (iPhone; CPU iPhone OS 18_6 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
      "Version/18.6 Mobile/15E148 Safari/604.1" },
    { "chrome-android", "Chrome (Android)",
      "Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/142.0.0.0 Mobile "
      "Safari/537.36" },
    { "firefox-android", "Firefox (Android)", "Mozilla/5.0 (Android 15; Mobile; rv:144.0) Gecko/144.0 Firefox/144.0" },
    { "safari-mac", "Safari (Mac)",
      "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.6 "
      "Safari/605.1.15" },
    { "chrome-windows", "Chrome (Windows)",
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/142.0.0.0 "
      "Safari/537.36" },
    { "firefox-windows", "Firefox (Windows)",
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:144.0) Gecko/20100101 Firefox/144.0" },
} };

} // namespace

std::optional<std::string> history_key(std::string_view address)
{
    web::Reader reader;
    if (!reader.read(address))
        return std::nullopt;
    auto key = reader.history_key();
    if (!key)
        return std::nullopt;
    return std::string(*key);
}

std::string upgrade_to_https(std::string_view address)
{
    auto url = parse(address);
    if (!url || url->scheme() != "http" || url->host_type() != HostType::Domain || !url->port().empty()
        || is_local_host(url->hostname()))
        return std::string(address);
    url->set_protocol("https");
    if (url->scheme() != "https")
        return std::string(address);
    return std::string(url->href());
}

std::string display(std::string_view address, DisplayForm form)
{
    auto url = parse(address);
    if (!url || !is_web(*url))
        return std::string(address);
    if (form == DisplayForm::Full) {
        drop_credentials(*url);
        std::string_view href = url->href();
        if (url->pathname() == "/" && !url->query() && !url->fragment() && href.ends_with('/'))
            href.remove_suffix(1);
        return std::string(href);
    }
    std::string host
        = url->host_type() == HostType::Domain ? shown_host(url->hostname()) : std::string(url->hostname());
    std::string out(text::strip_once(host, "www."));
    if (!url->port().empty()) {
        out += ':';
        out += url->port();
    }
    return out;
}

std::string editable(std::string_view address)
{
    if (address == "about:blank")
        return {};
    auto url = parse(address);
    if (!url || !is_web(*url))
        return std::string(address);
    drop_credentials(*url);
    std::string_view href = url->href();
    std::string out;
    out.reserve(href.size());
    std::size_t i = 0;
    while (i < href.size()) {
        if (!is_escape(href, i)) {
            out.push_back(href[i++]);
            continue;
        }
        std::size_t end = i;
        while (is_escape(href, end))
            end += 3;
        auto decoded = decode_run(href.substr(i, end - i));
        if (!decoded)
            return std::string(href);
        out += *decoded;
        i = end;
    }
    return out;
}

std::optional<std::string> site(std::string_view address)
{
    web::Reader reader;
    if (!reader.read(address))
        return std::nullopt;
    return web::site_of(reader);
}

std::string monogram(std::string_view address)
{
    auto host = site(address);
    if (host) {
        std::string unicode = shown_host(*host);
        std::size_t pos = 0;
        while (pos < unicode.size()) {
            std::size_t start = pos;
            auto cp = zub_base::utf8::decode(unicode, pos);
            if (cp && text::is_alphanumeric(*cp))
                return text::upper(std::string_view(unicode).substr(start, pos - start));
        }
    }
    return "\xE2\x80\xA2";
}

std::uint32_t monogram_hue(std::string_view address)
{
    std::uint32_t hash = 2166136261u;
    for (char c : site(address).value_or(std::string()))
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash % 360;
}

bool is_secure(std::string_view address)
{
    // "data" is not secure: anyone can write a data address that looks like any page.
    static constexpr std::array<std::string_view, 2> SECURE = { "https", "about" };
    auto url = parse(address);
    return url && one_of(url->scheme(), SECURE);
}

bool is_system_url(std::string_view address)
{
    static constexpr std::array<std::string_view, 6> SYSTEM = { "tel", "sms", "maps", "mailto", "facetime",
                                                                "itms-apps" };
    auto url = parse(address);
    return url && one_of(url->scheme(), SYSTEM);
}

bool opens_without_asking(std::string_view address)
{
    static constexpr std::array<std::string_view, 10> WITHOUT_ASKING = {
        "tel", "sms", "geo", "maps", "mailto", "market", "facetime", "facetime-audio", "itms-apps", "itms-appss",
    };
    std::size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    return one_of(std::string_view(text::ascii_lower(address.substr(0, colon))), WITHOUT_ASKING);
}

std::string strip_scheme(std::string_view address)
{
    return std::string(web::strip_scheme(address));
}

std::span<const UserAgentPreset> user_agent_presets()
{
    return PRESETS;
}

UserAgentChoice user_agent_choice(std::string_view id, std::string_view custom)
{
    if (id == "engine")
        return UserAgentChoice::web_engine();
    if (id == "custom") {
        std::string_view agent = text::trim(custom);
        return agent.empty() ? UserAgentChoice::standard() : UserAgentChoice::agent(std::string(agent));
    }
    for (const UserAgentPreset& preset : PRESETS)
        if (preset.id == id)
            return UserAgentChoice::agent(std::string(preset.agent));
    return UserAgentChoice::standard();
}

} // namespace velto_model::address

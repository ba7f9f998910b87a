#include <zub_part_http/auth.hpp>

#include <atomic>
#include <chrono>

#include <zub_base/ascii.hpp>
#include <zub_part_http/digest.hpp>
#include <zub_url/url.hpp>

namespace zub_part_http {

namespace {

using zub_base::ascii::is_space;
using zub_base::ascii::lower;
using zub_base::ascii::trim;
using zub_base::ascii::upper;

std::atomic<std::uint64_t> g_cnonces { 0 };

} // namespace

Scheme Scheme::recognise(std::string_view token)
{
    std::string name = lower(token);
    if (name == "basic")
        return { Kind::Basic, {} };
    if (name == "bearer")
        return { Kind::Bearer, {} };
    if (name == "digest")
        return { Kind::Digest, {} };
    if (name == "ntlm")
        return { Kind::Ntlm, {} };
    if (name == "negotiate")
        return { Kind::Negotiate, {} };
    return { Kind::Other, std::string(token) };
}

int Scheme::rank() const
{
    switch (kind) {
    case Kind::Digest: return 3;
    case Kind::Basic: return 2;
    case Kind::Bearer: return 1;
    default: return 0;
    }
}

std::optional<std::string> ParsedChallenge::param(std::string_view name) const
{
    for (const auto& [n, v] : params)
        if (n == name)
            return v;
    return std::nullopt;
}

void push_param(std::vector<ParsedChallenge>& challenges, std::string_view text)
{
    if (challenges.empty())
        return;
    auto& params = challenges.back().params;
    std::size_t eq = text.find('=');
    if (eq == std::string_view::npos || trim(text.substr(0, eq)).empty()) {
        params.emplace_back("token68", std::string(text));
        return;
    }
    std::string name = lower(trim(text.substr(0, eq)));
    std::string_view raw = trim(text.substr(eq + 1));
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
        std::string value;
        std::string_view inner = raw.substr(1, raw.size() - 2);
        for (std::size_t i = 0; i < inner.size(); ++i) {
            if (inner[i] == '\\' && i + 1 < inner.size())
                ++i;
            value.push_back(inner[i]);
        }
        params.emplace_back(std::move(name), std::move(value));
    } else {
        params.emplace_back(std::move(name), std::string(raw));
    }
}

void parse_value(std::string_view header_value, std::vector<ParsedChallenge>& challenges)
{
    std::vector<std::string_view> pieces;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < header_value.size(); ++i) {
        char c = header_value[i];
        if (quoted && c == '\\') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            pieces.push_back(header_value.substr(start, i - start));
            start = i + 1;
        }
    }
    pieces.push_back(header_value.substr(std::min(start, header_value.size())));
    for (std::string_view raw : pieces) {
        std::string_view piece = trim(raw);
        if (piece.empty())
            continue;
        std::size_t ws = 0;
        while (ws < piece.size() && !is_space(piece[ws]))
            ++ws;
        std::string_view token = piece.substr(0, ws);
        if (token.find('=') != std::string_view::npos) {
            push_param(challenges, piece);
            continue;
        }
        challenges.push_back({ Scheme::recognise(token), {} });
        std::string_view rest = trim(piece.substr(ws));
        if (!rest.empty())
            push_param(challenges, rest);
    }
}

std::optional<std::size_t> choose_challenge(const std::vector<ParsedChallenge>& challenges, bool transport_asks)
{
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < challenges.size(); ++i) {
        const Scheme& s = challenges[i].scheme;
        if (transport_asks && s.kind != Scheme::Kind::Bearer && s.kind != Scheme::Kind::Other)
            continue;
        if (!best || s.rank() >= challenges[*best].scheme.rank())
            best = i;
    }
    return best;
}

std::string basic_authorization(std::string_view user, std::string_view password)
{
    return "Basic " + base64_encode(std::string(user) + ":" + std::string(password));
}

std::string digest_cnonce()
{
    std::uint64_t n = g_cnonces.fetch_add(1, std::memory_order_relaxed);
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto nanos = now.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    auto digest = sha256(std::to_string(n) + ":" + std::to_string(nanos));
    return hex(digest.data(), 8);
}

std::optional<std::string> digest_authorization(std::string_view user, std::string_view password,
                                                const ParsedChallenge& challenge, const zub_url::Url& url,
                                                std::string_view method)
{
    std::string uri(url.pathname());
    if (auto q = url.query())
        uri += "?" + std::string(*q);
    auto realm = challenge.param("realm");
    auto nonce = challenge.param("nonce");
    if (!realm || !nonce)
        return std::nullopt;
    std::string algorithm = challenge.param("algorithm").value_or("MD5");
    std::string normalised = upper(algorithm);
    auto H = [&](const std::string& text) -> std::string {
        if (normalised == "MD5")
            return md5_hex(text);
        return hex(sha256(text));
    };
    if (normalised != "MD5" && normalised != "SHA-256")
        return std::nullopt;
    std::string ha1 = H(std::string(user) + ":" + *realm + ":" + std::string(password));
    std::string ha2 = H(std::string(method) + ":" + uri);
    bool auth = false;
    if (auto qop = challenge.param("qop")) {
        std::string_view rest = *qop;
        while (true) {
            std::size_t comma = rest.find(',');
            if (trim(rest.substr(0, comma)) == "auth")
                auth = true;
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
    }
    std::string value = "Digest username=\"" + std::string(user) + "\", realm=\"" + *realm + "\", nonce=\"" + *nonce
        + "\", uri=\"" + uri + "\", algorithm=" + algorithm;
    if (auth) {
        std::string nc = "00000001";
        std::string cnonce = digest_cnonce();
        std::string response = H(ha1 + ":" + *nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2);
        value += ", response=\"" + response + "\", qop=auth, nc=" + nc + ", cnonce=\"" + cnonce + "\"";
    } else {
        value += ", response=\"" + H(ha1 + ":" + *nonce + ":" + ha2) + "\"";
    }
    if (auto opaque = challenge.param("opaque"))
        value += ", opaque=\"" + *opaque + "\"";
    return value;
}

std::optional<std::string> authorization_for(const Resolution& resolution, const ParsedChallenge& challenge,
                                             const zub_url::Url& url, std::string_view method)
{
    if (const auto* bearer = std::get_if<Resolution::Bearer>(&resolution.value))
        return "Bearer " + bearer->token;
    if (const auto* creds = std::get_if<Resolution::Credentials>(&resolution.value)) {
        if (challenge.scheme.kind == Scheme::Kind::Digest)
            return digest_authorization(creds->user, creds->password, challenge, url, method);
        return basic_authorization(creds->user, creds->password);
    }
    return std::nullopt;
}

bool verify_digest(std::string_view header_value, std::string_view user, std::string_view password,
                   std::string_view method)
{
    if (!header_value.starts_with("Digest "))
        return false;
    std::vector<ParsedChallenge> parsed;
    parse_value(header_value, parsed);
    if (parsed.empty())
        return false;
    const ParsedChallenge& c = parsed.front();
    auto realm = c.param("realm"), nonce = c.param("nonce"), uri = c.param("uri"), response = c.param("response");
    for (const auto* p : { &realm, &nonce, &uri, &response })
        if (!*p || (*p)->empty())
            return false;
    if (c.param("username") != std::string(user))
        return false;
    std::string ha1 = md5_hex(std::string(user) + ":" + *realm + ":" + std::string(password));
    std::string ha2 = md5_hex(std::string(method) + ":" + *uri);
    auto cnonce = c.param("cnonce"), qop = c.param("qop"), nc = c.param("nc");
    std::string expected;
    if (cnonce && qop && !qop->empty() && nc && !nc->empty())
        expected = md5_hex(ha1 + ":" + *nonce + ":" + *nc + ":" + *cnonce + ":" + *qop + ":" + ha2);
    else
        expected = md5_hex(ha1 + ":" + *nonce + ":" + ha2);
    return *response == expected;
}

} // namespace zub_part_http

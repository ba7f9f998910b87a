#include <zub_part_http/pins.hpp>

#include <zub_base/ascii.hpp>
#include <zub_part_http/digest.hpp>
#include <zub_base/parse.hpp>

namespace zub_part_http {

namespace {

// One DER element at `at` within [0, limit): its header and content sizes.
struct Element {
    std::uint8_t tag;
    std::size_t header;
    std::size_t length;
    std::size_t size() const { return header + length; }
};

std::optional<Element> element_at(std::string_view der, std::size_t at, std::size_t limit)
{
    if (at + 2 > limit)
        return std::nullopt;
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(der[i]); };
    std::uint8_t tag = byte(at);
    std::uint8_t first = byte(at + 1);
    std::size_t length = 0;
    std::size_t header = 2;
    if (first < 0x80) {
        length = first;
    } else if (first >= 0x81 && first <= 0x84) {
        std::size_t n = first - 0x80;
        if (at + 2 + n > limit)
            return std::nullopt;
        for (std::size_t i = 0; i < n; ++i)
            length = length << 8 | byte(at + 2 + i);
        header += n;
    } else {
        return std::nullopt;
    }
    std::size_t size = 0;
    if (__builtin_add_overflow(header, length, &size) || size > limit - at)
        return std::nullopt;
    return Element { tag, header, length };
}

} // namespace

std::optional<Pin> spki_sha256(std::string_view der)
{
    auto cert = element_at(der, 0, der.size());
    if (!cert || cert->tag != 0x30 || cert->length < 2)
        return std::nullopt;
    std::size_t cert_end = cert->size();
    auto tbs = element_at(der, cert->header, cert_end);
    if (!tbs || tbs->tag != 0x30 || tbs->length < 2)
        return std::nullopt;
    std::size_t at = cert->header + tbs->header;
    std::size_t end = cert->header + tbs->size();
    auto first = element_at(der, at, end);
    if (!first)
        return std::nullopt;
    if (first->tag == 0xA0)
        at += first->size();
    for (int skip = 0; skip < 5; ++skip) {
        auto e = element_at(der, at, end);
        if (!e)
            return std::nullopt;
        at += e->size();
    }
    auto spki = element_at(der, at, end);
    if (!spki || spki->tag != 0x30)
        return std::nullopt;
    return sha256(der.substr(at, spki->size()));
}

std::string pin_string(const Pin& pin)
{
    return "sha256/" + base64_encode(std::string_view(reinterpret_cast<const char*>(pin.data()), pin.size()));
}

std::optional<Pin> parse_pin(std::string_view text)
{
    text = zub_base::ascii::trim(text);
    if (text.size() > 6 && text.starts_with("sha256/"))
        text.remove_prefix(7);
    auto bytes = zub_base::parse::base64(text, zub_base::parse::Base64::Standard);
    if (!bytes || bytes->size() != 32)
        return std::nullopt;
    Pin pin {};
    std::copy(bytes->begin(), bytes->end(), pin.begin());
    return pin;
}

std::vector<std::optional<Pin>> Trust::pins_for(std::string_view host) const
{
    std::vector<std::optional<Pin>> out;
    for (const auto& [pattern, pin] : entries) {
        bool matches;
        if (pattern.size() >= 2 && pattern.starts_with("*.")) {
            std::string_view domain = std::string_view(pattern).substr(2);
            matches = host.size() > domain.size() + 1 && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
        } else {
            matches = host == pattern;
        }
        if (matches)
            out.push_back(pin);
    }
    return out;
}

std::vector<std::string> ServerTrust::pins() const
{
    std::vector<std::string> out;
    for (const std::string& der : certificates)
        if (auto pin = spki_sha256(der))
            out.push_back(pin_string(*pin));
    return out;
}

TrustDecision decide_server_trust(const Trust& trust, const ServerTrust& question)
{
    std::string host = question.host;
    for (char& c : host)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    auto entries = trust.pins_for(host);
    if (entries.empty())
        return TrustDecision::Unpinned;
    std::vector<Pin> chain;
    for (const std::string& der : question.certificates)
        if (auto pin = spki_sha256(der))
            chain.push_back(*pin);
    for (const auto& entry : entries)
        for (const Pin& p : chain)
            if (entry && *entry == p)
                return question.platform_trusted ? TrustDecision::Trust : TrustDecision::Unpinned;
    return TrustDecision::Reject;
}

} // namespace zub_part_http

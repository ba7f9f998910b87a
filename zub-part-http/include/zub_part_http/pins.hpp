#pragma once

// Certificate pins: SHA-256 digests of a certificate's SubjectPublicKeyInfo,
// matched by host pattern. A pin narrows trust and never widens it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zub_part_http {

using Pin = std::array<std::uint8_t, 32>;

std::optional<Pin> spki_sha256(std::string_view der);
std::string pin_string(const Pin& pin); // "sha256/" + Base64
std::optional<Pin> parse_pin(std::string_view text);

struct Trust {
    // (host pattern, optional pin): an exact host or "*." + domain.
    std::vector<std::pair<std::string, std::optional<Pin>>> entries;

    Trust& pin(std::string pattern, std::string_view pin_text)
    {
        entries.emplace_back(std::move(pattern), parse_pin(pin_text));
        return *this;
    }
    bool empty() const { return entries.empty(); }
    std::vector<std::optional<Pin>> pins_for(std::string_view host) const;
};

struct ServerTrust {
    std::string host;
    std::vector<std::string> certificates; // DER, leaf first
    std::optional<std::string> error;
    bool platform_trusted = false;

    std::vector<std::string> pins() const;
};

enum class TrustDecision { Unpinned, Trust, Reject };

// Unpinned: no entry for the host, or it matched but the platform does not
// trust the chain; the question then goes to the hook or the default handling.
TrustDecision decide_server_trust(const Trust& trust, const ServerTrust& question);

} // namespace zub_part_http

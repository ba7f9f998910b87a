#pragma once

// Authentication challenges: parsing WWW-Authenticate / Proxy-Authenticate
// values, choosing the challenge to answer, and the Basic, Bearer and Digest
// answers. Credentials arrive in a Resolution and leave in one header only.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zub_url {
class Url;
}

namespace zub_part_http {

struct Scheme {
    enum class Kind { Basic, Bearer, Digest, Ntlm, Negotiate, Other };
    Kind kind = Kind::Other;
    std::string token; // as written, for Other

    static Scheme recognise(std::string_view token);
    int rank() const;
    bool operator==(const Scheme&) const = default;
};

struct ParsedChallenge {
    Scheme scheme;
    std::vector<std::pair<std::string, std::string>> params; // names lower-case, values unquoted

    // The first parameter of that (lower-case) name.
    std::optional<std::string> param(std::string_view name) const;
};

void parse_value(std::string_view header_value, std::vector<ParsedChallenge>& challenges);
void push_param(std::vector<ParsedChallenge>& challenges, std::string_view text);

// The challenge to answer: highest rank, the last among equals; with
// `transport_asks` only Bearer and Other are eligible. None when nothing is.
std::optional<std::size_t> choose_challenge(const std::vector<ParsedChallenge>& challenges, bool transport_asks);

struct Resolution {
    struct Credentials {
        std::string user;
        std::string password;
    };
    struct Bearer {
        std::string token;
    };
    struct Cancel {};
    struct Default {}; // let the challenge response stand
    std::variant<Default, Credentials, Bearer, Cancel> value;
};

std::string basic_authorization(std::string_view user, std::string_view password);

// None when the challenge lacks realm or nonce or names an unsupported algorithm.
std::optional<std::string> digest_authorization(std::string_view user, std::string_view password,
                                                const ParsedChallenge& challenge, const zub_url::Url& url,
                                                std::string_view method);
std::string digest_cnonce();

// The header value that answers `challenge` with `resolution`, or none
// (a Cancel resolution is handled by the caller before this).
std::optional<std::string> authorization_for(const Resolution& resolution, const ParsedChallenge& challenge,
                                             const zub_url::Url& url, std::string_view method);

// The test server's check of an MD5 Digest answer.
bool verify_digest(std::string_view header_value, std::string_view user, std::string_view password,
                   std::string_view method);

} // namespace zub_part_http

#pragma once

// Fixture mode serves built-in sample sites from an embedded file table. Pages
// keep their public-looking http(s) addresses (logical) while the web view
// loads them from the resource scheme under a base address (physical).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto_model::fixtures {

class FixtureUrls {
public:
    // The base gains a final "/" when it has none.
    explicit FixtureUrls(std::string_view base);

    const std::string& base() const { return m_base; }

    // Unchanged when the address is not a physical fixture address.
    std::string to_logical(std::string_view address) const;
    // Unchanged for anything but http(s) addresses of non-local hosts.
    std::string to_physical(std::string_view address) const;
    // Moves quoted and url(...) absolute http(s) addresses under the base.
    std::string rewrite_html(std::string_view html) const;

private:
    std::string m_base;
};

struct FixtureRequest {
    std::string scheme; // "http" or "https"
    std::string host;   // ASCII lower case
    std::string path;   // begins with "/"

    bool operator==(const FixtureRequest&) const = default;
};

// Reads the path of a resource request ("/https/host/path").
std::optional<FixtureRequest> parse_request(std::string_view path);
// Keys of the embedded file table to try, in order.
std::vector<std::string> candidate_files(const FixtureRequest& request);
std::string_view mime_for(std::string_view path);
std::string escape_html(std::string_view text);

} // namespace velto_model::fixtures

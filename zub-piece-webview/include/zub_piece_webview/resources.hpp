#pragma once

// The in-process resource scheme "zub-resource": providers registered by
// number answer requests under "zub-resource://p{id}/". `respond` validates a
// request, asks the provider and fixes up the answer (ranges, HEAD, fixed
// headers); request jobs run on a small pool of background threads.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zub_base/unique_function.hpp>

namespace zub_piece_webview::resources {

inline constexpr std::string_view SCHEME = "zub-resource";
inline constexpr std::string_view LOG_TARGET = "zub_piece_webview::resources";

// Pseudo-hosts under which a renderer may also serve the resources, for
// pages that need an http(s) origin. Both lie under the top-level domain
// reserved for invalid names, so no real host can ever match them:
// "https://zub-resource.invalid/…" and, per provider, "http://p{id}.zub-resource.invalid/…".
inline constexpr std::string_view RESOURCE_HOST = "zub-resource.invalid";
inline constexpr std::string_view PROVIDER_HOST_PREFIX = "p";
inline constexpr std::string_view PROVIDER_HOST_SUFFIX = ".zub-resource.invalid";

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

struct ResourceRequest {
    std::string path; // percent-decoded, relative to the base address, never starting with "/"
    std::optional<std::string> query; // still percent-encoded
    std::string method; // "GET" or "HEAD"
};

struct ResourceResponse {
    std::string mime;
    std::vector<std::pair<std::string, std::string>> headers;
    Bytes body;
    std::uint16_t status = 200;

    ResourceResponse(std::string mime_, std::vector<std::uint8_t> body_);
    ResourceResponse(std::string mime_, std::string_view body_);
    static ResourceResponse error(std::uint16_t status);
    static ResourceResponse not_found() { return error(404); }

    std::string_view body_text() const;
    std::size_t body_size() const { return body ? body->size() : 0; }
    // The value of the first header of that name (ASCII case ignored).
    std::optional<std::string_view> header(std::string_view name) const;
};

// Called on any thread, several calls at once.
using Handler = std::function<ResourceResponse(const ResourceRequest&)>;

struct Provider;

// A shared handle of one registered provider. When the last handle goes,
// the number is unregistered and its requests get 410.
class ResourceProvider {
public:
    static ResourceProvider create(Handler handler);

    std::uint64_t id() const;
    // "zub-resource://p{id}/".
    std::string base_url() const;
    // The base address and the path with every byte of each segment except
    // ASCII letters and digits percent-encoded.
    std::string url(std::string_view path) const;
    // "ResourceProvider(7)".
    std::string debug_text() const;

    friend bool operator==(const ResourceProvider& a, const ResourceProvider& b) { return a.m_provider == b.m_provider; }

private:
    explicit ResourceProvider(std::shared_ptr<Provider> provider) : m_provider(std::move(provider)) {}
    std::shared_ptr<Provider> m_provider;
};

// Answers one request on the calling thread; an empty range text means no Range header.
ResourceResponse respond(std::uint64_t provider, std::string_view url, std::string_view method, std::string_view range);

// The inclusive byte range a Range header asks for in a body of `total` bytes.
std::optional<std::pair<std::uint64_t, std::uint64_t>> byte_range(std::string_view range, std::uint64_t total);

// A media type from the path's extension (compared case-sensitively).
std::string_view mime_for_path(std::string_view path);

// Queues a job on the resource pool (four threads, started on first use).
void background(zub_base::UniqueFunction<void()> job);

// The form handed across the C interface; freed with zub_web_resource_free.
struct WireResponse {
    std::uint16_t status = 0;
    std::string mime; // empty when the media type held a NUL byte
    std::string headers; // "name: value\r\n" each; empty when any held a NUL byte
    ResourceResponse response;
};

std::unique_ptr<WireResponse> wire(ResourceResponse response);

} // namespace zub_piece_webview::resources

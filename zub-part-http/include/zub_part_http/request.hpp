#pragma once

// What a caller builds for one exchange: Request with its body Payload,
// Method and multipart Form. Builder operations return the request so they chain.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_base/shared_function.hpp>

namespace zub_part_http {

using Header = std::pair<std::string, std::string>;
using Headers = std::vector<Header>;
using Bytes = std::vector<std::uint8_t>;

enum class Method : std::uint8_t {
    Get, Post, Put, Delete, Patch, Head, Options, Propfind, Proppatch, Mkcol, Copy, Move, Lock, Unlock, Report,
};

std::string_view method_name(Method method);
// ASCII case-insensitive; none for anything else, the empty text included.
std::optional<Method> parse_method(std::string_view text);

// ASCII case-insensitive name comparison; names of different length never match.
bool header_name_eq(std::string_view a, std::string_view b);
// The value of the first header with that name, in order.
std::optional<std::string> find_header(const Headers& headers, std::string_view name);

// Anything that yields bytes once: a streamed body, a file, a multipart chain.
class Reader {
public:
    virtual ~Reader() = default;
    // Fills up to `size` bytes; 0 means the end. An error is the system's text.
    virtual zub_base::Result<std::size_t, std::string> read(std::uint8_t* out, std::size_t size) = 0;
};

// A one-shot reader shared by copies of a request: whoever takes it first consumes it.
class SharedReader {
public:
    explicit SharedReader(std::unique_ptr<Reader> reader) : m_reader(std::move(reader)) {}
    std::unique_ptr<Reader> take();

private:
    std::mutex m_mutex;
    std::unique_ptr<Reader> m_reader;
};

struct FormPart {
    std::string name;
    std::variant<Bytes, std::filesystem::path> data;
    std::optional<std::string> filename;
    std::optional<std::string> content_type;
};

class Form {
public:
    // An empty form with a fresh boundary: "zub-" and 24 lower-case hex digits.
    Form();

    const std::string& boundary() const { return m_boundary; }
    const std::vector<FormPart>& parts() const { return m_parts; }
    // "multipart/form-data; boundary=<boundary>"
    std::string content_type() const;

    Form& text(std::string name, std::string_view value);
    Form& bytes(std::string name, Bytes data, std::optional<std::string> filename = {},
                std::optional<std::string> content_type = {});
    Form& file(std::string name, std::filesystem::path path, std::optional<std::string> filename = {},
               std::optional<std::string> content_type = {});

private:
    std::string m_boundary;
    std::vector<FormPart> m_parts;
};

struct Payload {
    struct Empty {};
    struct Stream {
        std::optional<std::uint64_t> length;
        std::shared_ptr<SharedReader> reader;
    };
    std::variant<Empty, std::shared_ptr<const Bytes>, std::filesystem::path, Stream, Form> value = Empty {};
};

// Upload progress: bytes sent, total when known.
using ProgressFn = zub_base::SharedFunction<void(std::uint64_t sent, std::optional<std::uint64_t> total)>;

struct CacheValidators;

struct Request {
    std::string url;
    Method method = Method::Get;
    Headers headers;
    std::vector<std::string> protocols;
    Payload body;
    std::optional<float> priority;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::chrono::milliseconds> deadline; // the whole exchange
    std::optional<ProgressFn> progress;
    bool allows_expensive = true;
    bool allows_constrained = true;
    // Off: every connection of the HTTP exchange, on every hop of its
    // redirects, goes to an address on the public internet; one on this
    // machine or a local network is refused when it is about to be connected
    // to, whatever name led there. A WebSocket does not read it.
    bool allows_local_network = true;
    std::uint8_t cache_policy = 0;

    static Request get(std::string_view url);

    Request& header(std::string name, std::string value);
    Request& basic_auth(std::string_view user, std::string_view password);
    Request& bearer(std::string_view token);
    Request& bytes(Bytes data);
    Request& form(Form form);
    Request& set_priority(float p); // clamped to 0..1
    Request& conditional(const CacheValidators& validators);
    Request& with_method(Method m)
    {
        method = m;
        return *this;
    }
};

} // namespace zub_part_http

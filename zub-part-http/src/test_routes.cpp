// What each path of the loopback test server answers.

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include <brotli/encode.h>
#include <gio/gio.h>
#include <sys/socket.h>

#include <zub_base/g_object.hpp>
#include <zub_base/g_owned.hpp>
#include <zub_base/parse.hpp>
#include <zub_part_http/auth.hpp>
#include <zub_part_http/digest.hpp>

#include "test_server_internal.hpp"

namespace zub_part_http::testing {

namespace {

using Clock = std::chrono::steady_clock;

std::optional<std::uint64_t> number(std::string_view text) { return zub_base::parse::decimal<std::uint64_t>(text); }

// A route's pause ends early when its server stops.
void sleep_ms(Shared& shared, std::uint64_t ms) { shared.nap(std::chrono::milliseconds(ms)); }

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The pattern from `start` through `end` in blocks of 16384 bytes, paced to `rate` bytes per second.
WireResult write_pattern(Shared& shared, int fd, std::uint64_t start, std::uint64_t end, std::uint64_t rate)
{
    constexpr std::uint64_t BLOCK = 16384;
    std::string block;
    auto began = Clock::now();
    std::uint64_t written = 0;
    for (std::uint64_t at = start; at <= end;) {
        std::uint64_t n = std::min(BLOCK, end - at + 1);
        block.resize(static_cast<std::size_t>(n));
        for (std::uint64_t i = 0; i < n; ++i)
            block[static_cast<std::size_t>(i)] = static_cast<char>(pattern_byte(at + i));
        if (auto sent = write_all(fd, block); sent.is_error())
            return sent;
        written += n;
        if (rate > 0) {
            auto due = began + std::chrono::duration<double>(static_cast<double>(written) / static_cast<double>(rate));
            auto now = Clock::now();
            if (due > now)
                shared.nap(std::chrono::ceil<std::chrono::milliseconds>(due - now));
        }
        if (end - at + 1 == n)
            break;
        at += n;
    }
    return {};
}

WireResult bytes(Shared& shared, int fd, const Incoming& incoming, std::uint64_t n, bool keep_alive)
{
    std::string tag = in_quotes("zub-bytes-" + std::to_string(n));
    std::uint64_t rate = incoming.query_u64("rate", 0);
    auto if_range = incoming.header("if-range");
    bool counted = !if_range || *if_range == tag;

    enum class Range { None, Satisfiable, Unsatisfiable } range = Range::None;
    std::uint64_t start = 0, end = 0;
    if (auto header = incoming.header("range"); counted && header) {
        std::string_view value = trim(*header);
        if (value.starts_with("bytes=") && value.find(',') == std::string_view::npos && value.find('-') != std::string_view::npos) {
            std::string_view spec = value.substr(6);
            auto dash = spec.find('-');
            std::string_view first = trim(spec.substr(0, dash));
            std::string_view second = trim(spec.substr(dash + 1));
            std::uint64_t last = n == 0 ? 0 : n - 1;
            if (!first.empty()) {
                auto from = number(first);
                std::optional<std::uint64_t> to = second.empty() ? std::optional<std::uint64_t>(last) : number(second);
                if (from && to) {
                    start = *from;
                    end = std::min(*to, last);
                    range = start < n && end >= start ? Range::Satisfiable : Range::Unsatisfiable;
                }
            } else if (auto suffix = number(second)) {
                if (n > 0 && *suffix > 0) {
                    start = *suffix > n ? 0 : n - *suffix;
                    end = n - 1;
                    range = Range::Satisfiable;
                } else {
                    range = Range::Unsatisfiable;
                }
            }
        }
    }

    Headers headers { { "Accept-Ranges", "bytes" }, { "ETag", tag }, { "Content-Type", "application/octet-stream" } };
    std::uint16_t status = 200;
    std::uint64_t length = n;
    if (range == Range::Satisfiable) {
        headers.emplace_back("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" + std::to_string(n));
        status = 206;
        length = end - start + 1;
    } else if (range == Range::Unsatisfiable) {
        headers.emplace_back("Content-Range", "bytes */" + std::to_string(n));
        status = 416;
        length = 0;
    } else {
        start = 0;
        end = n == 0 ? 0 : n - 1;
    }
    if (auto head = write_head(fd, status, headers, true, length, keep_alive); head.is_error())
        return head;
    if (incoming.method == "HEAD" || length == 0)
        return {};
    return write_pattern(shared, fd, start, end, rate);
}

// Hands `out` the gzip form of `n` zero bytes piece by piece, compressing
// only as far as `out` keeps accepting.
template <class Out>
WireResult gzip_zeros_to(std::uint64_t n, Out out)
{
    auto compressor = zub_base::adopt_object(g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 9));
    static const std::string zeros(65536, '\0');
    std::string piece(65536, '\0');
    WireResult result;
    for (std::uint64_t left = n;;) {
        gsize size = static_cast<gsize>(std::min<std::uint64_t>(zeros.size(), left));
        bool last = size == left;
        gsize read = 0, written = 0;
        zub_base::OwnedError error;
        GConverterResult converted = g_converter_convert(
            G_CONVERTER(compressor.get()), zeros.data(), size, piece.data(), piece.size(),
            last ? G_CONVERTER_INPUT_AT_END : G_CONVERTER_NO_FLAGS, &read, &written, zub_base::out(error));
        if (converted == G_CONVERTER_ERROR) {
            result = zub_base::Err { std::string(error->message) };
            break;
        }
        left -= read;
        if (written > 0)
            if (result = out(std::string_view(piece.data(), written)); result.is_error())
                break;
        if (converted == G_CONVERTER_FINISHED)
            break;
    }
    return result;
}

std::string gzip_zeros(std::uint64_t n)
{
    std::string whole;
    (void)gzip_zeros_to(n, [&whole](std::string_view piece) -> WireResult {
        whole += piece;
        return {};
    });
    return whole;
}

// The gzip form of n zero bytes gzipped `layers` times over, made once.
const std::string& nested_gzip_zeros(std::uint64_t n, std::uint64_t layers)
{
    static std::mutex mutex;
    static auto* made = new std::map<std::pair<std::uint64_t, std::uint64_t>, std::string>;
    std::lock_guard lock(mutex);
    auto [it, fresh] = made->try_emplace({ n, layers });
    if (fresh) {
        it->second = gzip_zeros(n);
        for (std::uint64_t layer = 1; layer < layers; ++layer)
            it->second = zlib_encoded(it->second, G_ZLIB_COMPRESSOR_FORMAT_GZIP);
    }
    return it->second;
}

// /gzip/{n}: n zero bytes gzipped on the fly, chunked; a bomb for large n.
// With "layers" (2 or 3), gzipped as many times over and sent whole under
// as many codings: a few kilobytes for hundreds of megabytes.
WireResult gzip(int fd, const Incoming& incoming, std::uint64_t n, bool keep_alive)
{
    if (std::uint64_t layers = std::min<std::uint64_t>(incoming.query_u64("layers", 1), 3); layers > 1) {
        Headers headers { { "Content-Type", "application/octet-stream" },
                          { "Content-Encoding", layers == 2 ? "gzip, gzip" : "gzip, gzip, gzip" } };
        return respond(fd, incoming.method, 200, headers, nested_gzip_zeros(n, layers), keep_alive);
    }
    Headers headers { { "Content-Type", "application/octet-stream" }, { "Content-Encoding", "gzip" } };
    if (auto head = write_head(fd, 200, headers, false, 0, keep_alive); head.is_error())
        return head;
    if (incoming.method == "HEAD")
        return {};
    auto sent = gzip_zeros_to(n, [fd](std::string_view piece) {
        char size_line[32];
        std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
        return write_all(fd, size_line + std::string(piece) + "\r\n");
    });
    if (sent.is_error())
        return sent;
    return write_all(fd, "0\r\n\r\n");
}

std::string brotli_encoded(std::string_view data)
{
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
    std::string out(size, '\0');
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, data.size(),
                          reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                          reinterpret_cast<std::uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

// /encoded?as=<codings>&apply=<codings>: a short text put through the codings
// `apply` lists, in order (those of `as` unless given; one it does not know
// leaves the bytes as they are), sent as "Content-Encoding: <as>".
WireResult encoded(int fd, const Incoming& incoming, bool keep_alive)
{
    std::string as = incoming.query_value("as").value_or("identity");
    std::string apply = incoming.query_value("apply").value_or(as);
    std::string body = "zub-encoded-body: the same text under every coding\n";
    std::string_view rest = apply;
    while (!rest.empty()) {
        auto comma = rest.find(',');
        std::string_view coding = trim(rest.substr(0, comma));
        rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
        if (coding == "gzip" || coding == "x-gzip")
            body = zlib_encoded(body, G_ZLIB_COMPRESSOR_FORMAT_GZIP);
        else if (coding == "deflate")
            body = zlib_encoded(body, G_ZLIB_COMPRESSOR_FORMAT_ZLIB);
        else if (coding == "br")
            body = brotli_encoded(body);
    }
    return respond(fd, incoming.method, 200, { text(), { "Content-Encoding", as } }, body, keep_alive);
}

WireResult drip(Shared& shared, int fd, const Incoming& incoming, bool keep_alive)
{
    std::uint64_t chunks = std::min<std::uint64_t>(incoming.query_u64("chunks", 10), 10000);
    std::uint64_t size = std::min<std::uint64_t>(std::max<std::uint64_t>(incoming.query_u64("size", 1024), 1), 1048576);
    std::uint64_t delay = std::min<std::uint64_t>(incoming.query_u64("delay_ms", 100), 10000);
    if (auto head = write_head(fd, 200, { { "Content-Type", "application/octet-stream" } }, false, 0, keep_alive); head.is_error())
        return head;
    if (incoming.method == "HEAD")
        return {};
    char size_line[32];
    std::snprintf(size_line, sizeof size_line, "%llx\r\n", static_cast<unsigned long long>(size));
    for (std::uint64_t i = 0; i < chunks; ++i) {
        if (i > 0)
            sleep_ms(shared, delay);
        std::string chunk = size_line + std::string(static_cast<std::size_t>(size), static_cast<char>('a' + i % 26)) + "\r\n";
        if (auto sent = write_all(fd, chunk); sent.is_error())
            return sent;
    }
    return write_all(fd, "0\r\n\r\n");
}

WireResult upload(BufferedReader& reader, int fd, const Incoming& incoming, bool keep_alive)
{
    Sha256Stream digest;
    std::uint64_t count = 0;
    BodySink sink = [&](const std::uint8_t* data, std::size_t size) -> WireResult {
        digest.update(data, size);
        count += size;
        return {};
    };
    if (auto read = read_request_body(reader, incoming, sink); read.is_error())
        return read;
    return respond(fd, incoming.method, 200, { text() }, std::to_string(count) + " " + hex(digest.finish()), keep_alive);
}

// Answers that break the protocol on purpose, for clients' error paths. The
// connection ends after each of them, whatever the request asked.
WireResult broken(Shared& shared, int fd, const Incoming& incoming, std::string_view what)
{
    WireResult sent;
    if (what == "chunk-size") {
        // One good chunk, then the size line the query asks for ("zz" without one).
        std::string size = incoming.query_value("size").value_or("zz");
        sent = write_head(fd, 200, { text() }, false, 0, false);
        if (sent.is_ok())
            sent = write_all(fd, "5\r\nfirst\r\n" + size + "\r\nnot a chunk\r\n0\r\n\r\n");
    } else if (what == "gzip") {
        // A gzip body whole, cut, without its trailer or not gzip at all
        // ("how"), under a framing that is whole or broken ("framing").
        std::string whole = gzip_zeros(1000);
        std::string how = incoming.query_value("how").value_or("whole");
        std::string body = how == "cut"   ? whole.substr(0, whole.size() / 2)
            : how == "trailer"            ? whole.substr(0, whole.size() - 8)
            : how == "not"                ? std::string("plain text, not gzip at all")
                                          : whole;
        std::string framing = incoming.query_value("framing").value_or("length");
        Headers headers { text(), { "Content-Encoding", "gzip" } };
        if (auto age = incoming.query_value("max_age"))
            headers.emplace_back("Cache-Control", "max-age=" + *age);
        char size_line[32];
        std::snprintf(size_line, sizeof size_line, "%zx\r\n", body.size());
        if (framing == "length") {
            sent = write_head(fd, 200, headers, true, body.size(), false);
            if (sent.is_ok())
                sent = write_all(fd, body);
        } else if (framing == "close") {
            std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
            for (const auto& [name, value] : headers)
                head += name + ": " + value + "\r\n";
            sent = write_all(fd, head + "\r\n" + body);
        } else {
            sent = write_head(fd, 200, headers, false, 0, false);
            std::string wire = size_line + body;
            if (framing == "chunked")
                wire += "\r\n0\r\n\r\n";
            else if (framing == "chunk-close")
                wire += "\r\n";
            else // a size line that is no size after the one chunk
                wire += "\r\nzz\r\nnot a chunk\r\n0\r\n\r\n";
            if (sent.is_ok())
                sent = write_all(fd, wire);
        }
    } else if (what == "chunked") {
        // Whatever chunked framing the query spells out, byte for byte; with
        // "pause_at", the bytes from there on come a moment later, so that a
        // reader finds the first part alone.
        std::string wire = incoming.query_value("wire").value_or("");
        std::size_t pause_at = std::min<std::size_t>(incoming.query_u64("pause_at", wire.size()), wire.size());
        sent = write_head(fd, 200, { text() }, false, 0, false);
        if (sent.is_ok())
            sent = write_all(fd, std::string_view(wire).substr(0, pause_at));
        if (sent.is_ok() && pause_at < wire.size()) {
            sleep_ms(shared, 200);
            sent = write_all(fd, std::string_view(wire).substr(pause_at));
        }
    } else if (what == "unterminated") {
        sent = write_head(fd, 200, { text() }, false, 0, false);
        if (sent.is_ok())
            sent = write_all(fd, "5\r\nfirst\r\n");
    } else if (what == "chunk-cut") {
        sent = write_head(fd, 200, { text() }, false, 0, false);
        if (sent.is_ok())
            sent = write_all(fd, "64\r\nonly ten b");
    } else if (what == "truncated") {
        if (incoming.query_value("gzip")) {
            // The compressed length is announced, half of it is sent.
            std::string whole = gzip_zeros(1000);
            sent = write_head(fd, 200, { text(), { "Content-Encoding", "gzip" } }, true, whole.size(), false);
            if (sent.is_ok())
                sent = write_all(fd, std::string_view(whole).substr(0, whole.size() / 2));
        } else {
            sent = write_head(fd, 200, { text() }, true, 100, false);
            if (sent.is_ok())
                sent = write_all(fd, "only ten b");
        }
    } else if (what == "slow") {
        // The announced bytes one at a time, each after a pause.
        std::uint64_t n = std::min<std::uint64_t>(incoming.query_u64("bytes", 10), 1000);
        std::uint64_t pause = std::min<std::uint64_t>(incoming.query_u64("interval_ms", 200), 10000);
        sent = write_head(fd, 200, { text() }, true, n, false);
        for (std::uint64_t i = 0; i < n && sent.is_ok(); ++i) {
            sleep_ms(shared, pause);
            sent = write_all(fd, "s");
        }
    } else if (what == "huge-header") {
        std::uint64_t size = std::min<std::uint64_t>(incoming.query_u64("bytes", 1048576), MAX_HELD_BODY);
        Headers headers { text(), { "X-Zub-Filler", std::string(static_cast<std::size_t>(size), 'f') } };
        sent = respond(fd, incoming.method, 200, headers, "huge header", false);
    } else if (what == "loop") {
        sent = respond(fd, incoming.method, 302, { { "Location", "/broken/loop" } }, "", false);
    } else {
        sent = respond(fd, incoming.method, 404, { text() }, "not found", false);
    }
    if (sent.is_error())
        return sent;
    ::shutdown(fd, SHUT_RDWR);
    return zub_base::Err { std::string("closed on purpose") };
}

} // namespace

std::string zlib_encoded(std::string_view data, GZlibCompressorFormat format)
{
    auto compressor = zub_base::adopt_object(g_zlib_compressor_new(format, 6));
    std::string out(data.size() + 1024, '\0');
    gsize read = 0, written = 0;
    g_converter_convert(G_CONVERTER(compressor.get()), data.data(), data.size(), out.data(), out.size(),
                        G_CONVERTER_INPUT_AT_END, &read, &written, nullptr);
    out.resize(written);
    return out;
}

std::string pattern_sha256(std::uint64_t n)
{
    Sha256Stream digest;
    std::vector<std::uint8_t> block(65536);
    for (std::uint64_t at = 0; at < n;) {
        std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), n - at));
        for (std::size_t i = 0; i < size; ++i)
            block[i] = pattern_byte(at + i);
        digest.update(block.data(), size);
        at += size;
    }
    return hex(digest.finish());
}

WireResult route(BufferedReader& reader, int fd, const Incoming& incoming, Shared& shared, bool keep_alive)
{
    const std::string& method = incoming.method;
    if (incoming.path == "/upload")
        return upload(reader, fd, incoming, keep_alive);

    std::string body;
    BodySink hold = [&body](const std::uint8_t* data, std::size_t size) -> WireResult {
        if (body.size() + size > MAX_HELD_BODY)
            return zub_base::Err { std::string("request body too large") };
        body.append(reinterpret_cast<const char*>(data), size);
        return {};
    };
    if (auto read = read_request_body(reader, incoming, hold); read.is_error())
        return read;

    std::string_view rest = incoming.path;
    while (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    std::vector<std::string_view> s;
    for (;;) {
        auto slash = rest.find('/');
        s.push_back(rest.substr(0, slash));
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }

    auto plain = [&](std::uint16_t status, std::string_view answer) { return respond(fd, method, status, { text() }, answer, keep_alive); };

    if (s.size() == 1 && s[0].empty())
        return plain(200, method == "GET" || method == "HEAD" ? "zub-http-ok" : "zub-http-ok:" + method);
    if (s.size() == 1 && s[0] == "echo") {
        Headers headers { { "X-Zub-Method", method } };
        if (auto type = incoming.header("content-type"))
            headers.emplace_back("Content-Type", *type);
        return respond(fd, method, 200, headers, body, keep_alive);
    }
    if (s.size() == 1 && s[0] == "drip")
        return drip(shared, fd, incoming, keep_alive);
    if (s.size() == 1 && s[0] == "encoded")
        return encoded(fd, incoming, keep_alive);
    if (s.size() == 1 && s[0] == "headers") {
        std::string lines;
        for (const auto& [name, value] : incoming.headers)
            lines += name + ": " + value + "\n";
        return plain(200, lines);
    }
    if (s.size() == 1 && s[0] == "cookies")
        return plain(200, incoming.header("cookie").value_or("none"));
    if (s.size() == 1 && s[0] == "redirect-to") {
        std::string location = incoming.query_value("url").value_or("/");
        std::uint16_t status = 302;
        if (auto asked = incoming.query_value("status"))
            if (auto code = number(*asked); code && (*code == 301 || *code == 302 || *code == 303 || *code == 307 || *code == 308))
                status = static_cast<std::uint16_t>(*code);
        return respond(fd, method, status, { { "Location", location } }, "", keep_alive);
    }
    if (s.size() == 2 && s[0] == "delay") {
        std::uint64_t ms = std::min<std::uint64_t>(number(s[1]).value_or(0), 60000);
        sleep_ms(shared, ms);
        return plain(200, "waited " + std::to_string(ms));
    }
    if (s.size() == 2 && s[0] == "cache") {
        std::uint64_t seconds = number(s[1]).value_or(60);
        std::string tag = in_quotes("zub-cache-" + std::to_string(seconds));
        if (incoming.header("if-none-match") == tag)
            return respond(fd, method, 304, { { "ETag", tag } }, "", keep_alive);
        std::uint64_t generated = shared.count("generated:" + incoming.path);
        return respond(fd, method, 200,
                       { { "Cache-Control", "public, max-age=" + std::to_string(seconds) }, { "ETag", tag }, text() },
                       "generated " + std::to_string(generated), keep_alive);
    }
    if (s.size() == 2 && s[0] == "bytes")
        return bytes(shared, fd, incoming, std::min<std::uint64_t>(number(s[1]).value_or(0), 8589934592ULL),
                     keep_alive);
    if (s.size() == 2 && s[0] == "gzip")
        return gzip(fd, incoming, std::min<std::uint64_t>(number(s[1]).value_or(0), 8589934592ULL), keep_alive);
    if (s.size() == 2 && s[0] == "status") {
        auto code = number(s[1]);
        std::uint16_t status = code && *code >= 200 && *code <= 599 ? static_cast<std::uint16_t>(*code) : 400;
        return plain(status, "status " + std::to_string(status));
    }
    if (s.size() == 2 && s[0] == "tls" && s[1] == "peer") {
        std::lock_guard lock(shared.peers_mutex);
        auto it = shared.peers.find(fd);
        return plain(200, it == shared.peers.end() ? "none" : it->second);
    }
    if (s.size() == 2 && s[0] == "bearer") {
        if (incoming.header("authorization") == "Bearer " + std::string(s[1]))
            return plain(200, "authenticated");
        return respond(fd, method, 401, { { "WWW-Authenticate", "Bearer realm=\"Zub test\"" }, text() }, "token required", keep_alive);
    }
    if (s.size() == 2 && s[0] == "cookies" && (s[1] == "set" || s[1] == "delete")) {
        Headers headers;
        for (const auto& [name, value] : incoming.query)
            headers.emplace_back("Set-Cookie", s[1] == "set" ? name + "=" + value + "; Path=/" : name + "=; Path=/; Max-Age=0");
        headers.emplace_back("Location", "/cookies");
        return respond(fd, method, 302, headers, "", keep_alive);
    }
    if (s.size() == 2 && s[0] == "redirect") {
        auto count = number(s[1]);
        if (!count || *count > UINT32_MAX)
            return plain(400, "bad count");
        if (*count == 0)
            return plain(200, "redirected");
        return respond(fd, method, 302, { { "Location", "/redirect/" + std::to_string(*count - 1) } }, "", keep_alive);
    }
    if (s.size() == 3 && s[0] == "bytes" && s[2] == "sha256") {
        std::uint64_t n = number(s[1]).value_or(0);
        std::optional<std::string> cached;
        {
            std::lock_guard lock(shared.digests_mutex);
            if (auto it = shared.digests.find(n); it != shared.digests.end())
                cached = it->second;
        }
        if (!cached) {
            cached = pattern_sha256(n);
            std::lock_guard lock(shared.digests_mutex);
            shared.digests[n] = *cached;
        }
        return plain(200, *cached);
    }
    if (s.size() == 3 && s[0] == "basic-auth") {
        if (incoming.header("authorization") == basic_authorization(s[1], s[2]))
            return plain(200, "authenticated " + std::string(s[1]));
        return respond(fd, method, 401, { { "WWW-Authenticate", "Basic realm=\"Zub test\"" }, text() }, "credentials required",
                       keep_alive);
    }
    if (s.size() == 3 && s[0] == "zoned") {
        // Each directory its own realm, any Basic credentials taken: the
        // answer names the user they came from.
        auto authorization = incoming.header("authorization");
        if (authorization && authorization->starts_with("Basic ")) {
            gsize size = 0;
            zub_base::GFreed<guchar> decoded(g_base64_decode(authorization->c_str() + 6, &size));
            std::string pair(reinterpret_cast<const char*>(decoded.get()), size);
            return plain(200, "seen " + pair.substr(0, pair.find(':')));
        }
        std::string challenge = "Basic realm=\"Zone " + std::string(s[1]) + "\"";
        return respond(fd, method, 401, { { "WWW-Authenticate", challenge }, text() }, "credentials required",
                       keep_alive);
    }
    if (s.size() == 3 && s[0] == "digest-auth") {
        auto authorization = incoming.header("authorization");
        if (authorization && authorization->find("nonce=\"" + shared.nonce + "\"") != std::string::npos
            && verify_digest(*authorization, s[1], s[2], method))
            return plain(200, "authenticated " + std::string(s[1]));
        std::string challenge = "Digest realm=\"Zub test\", qop=\"auth\", algorithm=MD5, nonce=\"" + shared.nonce + "\", opaque=\"zub\"";
        return respond(fd, method, 401, { { "WWW-Authenticate", challenge }, text() }, "credentials required", keep_alive);
    }
    if (s.size() == 1 && s[0] == "negotiate-auth")
        // A Kerberos service this machine has no ticket for.
        return respond(fd, method, 401, { { "WWW-Authenticate", "Negotiate" }, text() }, "credentials required",
                       keep_alive);
    if (s.size() == 3 && s[0] == "ntlm-auth") {
        // NTLM binds to the connection: the answer must come on the one that was challenged.
        std::string message;
        if (auto authorization = incoming.header("authorization");
            authorization && authorization->starts_with("NTLM ")) {
            gsize size = 0;
            zub_base::GFreed<guchar> decoded(g_base64_decode(authorization->c_str() + 5, &size));
            message.assign(reinterpret_cast<const char*>(decoded.get()), size);
        }
        std::string challenge = shared.nonce.substr(0, 8);
        int type = ntlm_message_type(message);
        bool challenged = false;
        {
            std::lock_guard lock(shared.ntlm_mutex);
            challenged = shared.ntlm_challenged.erase(fd) > 0;
            if (type == 1)
                shared.ntlm_challenged.insert(fd);
        }
        if (type == 1) {
            std::string answer = ntlm_challenge(challenge);
            zub_base::OwnedString encoded(
                g_base64_encode(reinterpret_cast<const guchar*>(answer.data()), answer.size()));
            Headers headers { { "WWW-Authenticate", std::string("NTLM ") + encoded.get() }, text() };
            return respond(fd, method, 401, headers, "challenged", true);
        }
        if (type == 3 && challenged && ntlm_verify(message, challenge, s[1], s[2]))
            return plain(200, "authenticated " + std::string(s[1]));
        return respond(fd, method, 401, { { "WWW-Authenticate", "NTLM" }, text() }, "credentials required", keep_alive);
    }
    if (s.size() == 2 && s[0] == "broken")
        return broken(shared, fd, incoming, s[1]);
    return plain(404, "not found");
}

} // namespace zub_part_http::testing

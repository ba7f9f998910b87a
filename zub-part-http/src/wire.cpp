#include "wire.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

#include <zub_base/parse.hpp>
#include <zub_base/utf8.hpp>
#include <zub_url/form.hpp>

namespace zub_part_http::testing {

namespace {

std::string os_error(int code)
{
    // A receive or send time-out of the socket.
    if (code == EAGAIN)
        return "timed out";
    return std::strerror(code);
}

std::string_view strip_line_end(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Reads exactly `size` bytes into `sink` in pieces of at most BODY_PIECE.
WireResult read_counted(BufferedReader& reader, std::uint64_t size, BodySink& sink)
{
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(size, BODY_PIECE)));
    while (size > 0) {
        auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, BODY_PIECE));
        if (auto read = reader.read_exact(piece.data(), n); read.is_error())
            return read;
        if (auto taken = sink(piece.data(), n); taken.is_error())
            return taken;
        size -= n;
    }
    return {};
}

bool is_chunked(const Headers& headers)
{
    for (const auto& [name, value] : headers) {
        if (!header_name_eq(name, "transfer-encoding"))
            continue;
        std::string lower(value);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower.find("chunked") != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

zub_base::Result<std::size_t, std::string> FdSource::read_some(std::uint8_t* out, std::size_t size)
{
    for (;;) {
        ssize_t n = ::recv(m_fd, out, size, 0);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            return zub_base::Err { os_error(errno) };
    }
}

zub_base::Result<std::size_t, std::string> MemorySource::read_some(std::uint8_t* out, std::size_t size)
{
    std::size_t n = std::min(size, m_bytes.size());
    std::memcpy(out, m_bytes.data(), n);
    m_bytes.remove_prefix(n);
    return n;
}

zub_base::Result<std::size_t, std::string> BufferedReader::read_some(std::uint8_t* out, std::size_t size)
{
    if (m_start == m_end) {
        if (size >= m_buffer.size())
            return m_source.read_some(out, size);
        if (auto filled = fill(); filled.is_error())
            return zub_base::Err { filled.error() };
    }
    std::size_t n = std::min(size, m_end - m_start);
    std::memcpy(out, m_buffer.data() + m_start, n);
    m_start += n;
    return n;
}

WireResult BufferedReader::fill()
{
    m_start = m_end = 0;
    auto n = m_source.read_some(m_buffer.data(), m_buffer.size());
    if (n.is_error())
        return zub_base::Err { n.error() };
    m_end = n.value();
    return {};
}

zub_base::Result<std::string, std::string> BufferedReader::read_line(std::size_t max)
{
    std::string line;
    for (;;) {
        const std::uint8_t* begin = m_buffer.data() + m_start;
        const std::uint8_t* end = m_buffer.data() + m_end;
        const std::uint8_t* lf = std::find(begin, end, '\n');
        std::size_t take = static_cast<std::size_t>(lf - begin) + (lf != end ? 1 : 0);
        if (line.size() + take > max)
            return zub_base::Err { std::string("line too long") };
        line.append(reinterpret_cast<const char*>(begin), take);
        m_start += take;
        if (lf != end)
            return line;
        if (auto filled = fill(); filled.is_error())
            return zub_base::Err { filled.error() };
        if (m_end == 0)
            return line;
    }
}

WireResult BufferedReader::read_exact(std::uint8_t* out, std::size_t size)
{
    while (size > 0) {
        auto n = read_some(out, size);
        if (n.is_error())
            return zub_base::Err { n.error() };
        if (n.value() == 0)
            return zub_base::Err { std::string(UNEXPECTED_END) };
        out += n.value();
        size -= n.value();
    }
    return {};
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) { return header_name_eq(a, b); }

std::optional<Header> parse_header_line(std::string_view line)
{
    auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    return Header { std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))) };
}

std::optional<std::string> Incoming::query_value(std::string_view name) const
{
    for (const auto& [n, v] : query)
        if (n == name)
            return v;
    return std::nullopt;
}

std::optional<std::string> Incoming::header(std::string_view name) const { return find_header(headers, name); }

std::uint64_t Incoming::query_u64(std::string_view name, std::uint64_t fallback) const
{
    auto text = query_value(name);
    if (!text)
        return fallback;
    return zub_base::parse::decimal<std::uint64_t>(*text).value_or(fallback);
}

zub_base::Result<std::optional<Incoming>, std::string> read_request_head(BufferedReader& reader)
{
    std::size_t used = 0;
    std::vector<std::string> lines;
    for (;;) {
        auto line = reader.read_line(MAX_HEAD - used);
        if (line.is_error())
            return zub_base::Err { line.error() == "line too long" ? std::string("request head too large") : line.error() };
        if (line.value().empty())
            return std::optional<Incoming> {};
        used += line.value().size();
        if (!zub_base::utf8::is_valid(line.value()))
            return zub_base::Err { std::string("stream did not contain valid UTF-8") };
        std::string_view text = strip_line_end(line.value());
        if (text.empty()) {
            if (lines.empty())
                continue;
            break;
        }
        lines.emplace_back(text);
    }

    Incoming incoming;
    std::vector<std::string_view> words;
    std::string_view first = lines.front();
    for (std::size_t i = 0; i < first.size();) {
        while (i < first.size() && is_space(first[i]))
            ++i;
        std::size_t start = i;
        while (i < first.size() && !is_space(first[i]))
            ++i;
        if (i > start)
            words.push_back(first.substr(start, i - start));
    }
    incoming.method = words.size() > 0 ? std::string(words[0]) : "GET";
    std::string target = words.size() > 1 ? std::string(words[1]) : "/";
    incoming.version = words.size() > 2 ? std::string(words[2]) : "";
    auto question = target.find('?');
    incoming.path = target.substr(0, question);
    if (question != std::string::npos)
        incoming.query = zub_url::parse_form(std::string_view(target).substr(question + 1));
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (auto header = parse_header_line(lines[i]))
            incoming.headers.push_back(std::move(*header));
    return std::optional<Incoming>(std::move(incoming));
}

WireResult read_chunked(BufferedReader& reader, BodySink& sink)
{
    for (;;) {
        auto line = reader.read_line(MAX_HEAD);
        if (line.is_error())
            return zub_base::Err { line.error() == "line too long" ? std::string("bad chunk size") : line.error() };
        if (line.value().empty())
            return zub_base::Err { std::string(UNEXPECTED_END) };
        std::string_view text = trim(line.value());
        auto size = zub_base::parse::hexadecimal<std::uint64_t>(text.substr(0, text.find(';')));
        if (!size)
            return zub_base::Err { std::string("bad chunk size") };
        if (*size == 0) {
            // Trailers are read and dropped, within the bound of a head.
            std::size_t trailer = 0;
            for (;;) {
                auto field = reader.read_line(MAX_HEAD);
                if (field.is_error())
                    return zub_base::Err { field.error() == "line too long" ? std::string("trailer too large") : field.error() };
                if (field.value().size() <= 2)
                    return {};
                trailer += field.value().size();
                if (trailer > MAX_HEAD)
                    return zub_base::Err { std::string("trailer too large") };
            }
        }
        if (auto read = read_counted(reader, *size, sink); read.is_error())
            return read;
        std::uint8_t line_end[2];
        if (auto read = reader.read_exact(line_end, 2); read.is_error())
            return read;
    }
}

WireResult read_request_body(BufferedReader& reader, const Incoming& incoming, BodySink& sink)
{
    if (is_chunked(incoming.headers))
        return read_chunked(reader, sink);
    if (auto length = incoming.header("content-length"))
        if (auto n = zub_base::parse::decimal<std::uint64_t>(*length); n && *n > 0)
            return read_counted(reader, *n, sink);
    return {};
}

zub_base::Result<ResponseHead, std::string> read_response_head(BufferedReader& reader)
{
    ResponseHead head;
    std::size_t used = 0;
    bool first = true;
    for (;;) {
        auto line = reader.read_line(MAX_HEAD - used);
        if (line.is_error())
            return zub_base::Err { line.error() == "line too long" ? std::string("response head too large") : line.error() };
        if (line.value().empty())
            return zub_base::Err { std::string(UNEXPECTED_END) };
        used += line.value().size();
        std::string_view text = strip_line_end(line.value());
        if (first) {
            first = false;
            // "HTTP/1.1 200 OK": a version, three digits, an optional reason.
            auto space = text.find(' ');
            if (!text.starts_with("HTTP/") || space == std::string_view::npos || text.size() < space + 4)
                return zub_base::Err { std::string("bad status line") };
            std::string_view code = text.substr(space + 1, 3);
            if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })
                || (text.size() > space + 4 && text[space + 4] != ' '))
                return zub_base::Err { std::string("bad status line") };
            head.version = std::string(text.substr(0, space));
            head.status = static_cast<std::uint16_t>(zub_base::parse::decimal<std::uint64_t>(code).value_or(0));
            head.reason = std::string(text.size() > space + 5 ? text.substr(space + 5) : std::string_view {});
            continue;
        }
        if (text.empty())
            return head;
        auto header = parse_header_line(text);
        if (!header || header->first.empty() || is_space(text.front()))
            return zub_base::Err { std::string("bad header line") };
        head.headers.push_back(std::move(*header));
    }
}

WireResult read_response_body(BufferedReader& reader, const ResponseHead& head, std::string_view method, BodySink& sink)
{
    if (method == "HEAD" || (head.status >= 100 && head.status < 200) || head.status == 204 || head.status == 304)
        return {};
    if (is_chunked(head.headers))
        return read_chunked(reader, sink);
    std::optional<std::uint64_t> length;
    for (const auto& [name, value] : head.headers) {
        if (!header_name_eq(name, "content-length"))
            continue;
        auto n = zub_base::parse::decimal<std::uint64_t>(value);
        if (!n || (length && *length != *n))
            return zub_base::Err { std::string("bad content length") };
        length = n;
    }
    if (length)
        return read_counted(reader, *length, sink);
    std::vector<std::uint8_t> piece(BODY_PIECE);
    for (;;) {
        auto n = reader.read_some(piece.data(), piece.size());
        if (n.is_error())
            return zub_base::Err { n.error() };
        if (n.value() == 0)
            return {};
        if (auto taken = sink(piece.data(), n.value()); taken.is_error())
            return taken;
    }
}

WireResult write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return zub_base::Err { os_error(errno) };
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

} // namespace zub_part_http::testing

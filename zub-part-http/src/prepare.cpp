#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>

#include <zub_base/ascii.hpp>
#include <zub_part_http/client.hpp>
#include <zub_url/url.hpp>

namespace zub_part_http {

namespace {

using zub_base::ascii::trim;

class MemoryReader final : public Reader {
public:
    explicit MemoryReader(std::string bytes) : m_bytes(std::move(bytes)) {}
    zub_base::Result<std::size_t, std::string> read(std::uint8_t* out, std::size_t size) override
    {
        std::size_t n = std::min(size, m_bytes.size() - m_at);
        std::memcpy(out, m_bytes.data() + m_at, n);
        m_at += n;
        return n;
    }

private:
    std::string m_bytes;
    std::size_t m_at = 0;
};

class FileReader final : public Reader {
public:
    explicit FileReader(std::ifstream file) : m_file(std::move(file)) {}
    zub_base::Result<std::size_t, std::string> read(std::uint8_t* out, std::size_t size) override
    {
        m_file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size));
        if (m_file.bad())
            return zub_base::Err { std::string("could not read a form file") };
        return static_cast<std::size_t>(m_file.gcount());
    }

private:
    std::ifstream m_file;
};

// Readers consumed one after the other: a multipart body.
class ChainReader final : public Reader {
public:
    void push(std::unique_ptr<Reader> reader) { m_readers.push_back(std::move(reader)); }
    zub_base::Result<std::size_t, std::string> read(std::uint8_t* out, std::size_t size) override
    {
        while (!m_readers.empty()) {
            auto n = m_readers.front()->read(out, size);
            if (n.is_error() || n.value() > 0)
                return n;
            m_readers.pop_front();
        }
        return std::size_t { 0 };
    }

private:
    std::deque<std::unique_ptr<Reader>> m_readers;
};

std::string escape_quoted(std::string_view s)
{
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// A part's name or filename ends up inside a header line: line breaks and
// quotes there could forge headers or parameters, so they are refused.
bool unsafe_in_part_header(std::string_view s) { return s.find_first_of("\r\n\"") != std::string_view::npos; }

bool unsafe_header(const Header& h)
{
    return h.first.find_first_of("\r\n") != std::string::npos || h.second.find_first_of("\r\n") != std::string::npos;
}

zub_base::Result<PreparedBody::Stream, HttpError> encode_form(const Form& form)
{
    auto chain = std::make_unique<ChainReader>();
    std::uint64_t total = 0;
    const std::string& boundary = form.boundary();
    for (const FormPart& part : form.parts()) {
        if (unsafe_in_part_header(part.name) || (part.filename && unsafe_in_part_header(*part.filename))
            || (part.content_type && part.content_type->find_first_of("\r\n") != std::string::npos))
            return zub_base::Err { HttpError::message("a multipart part name, filename or content type holds a line break or a quote") };
        std::string header = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + escape_quoted(part.name) + "\"";
        if (part.filename)
            header += "; filename=\"" + escape_quoted(*part.filename) + "\"";
        header += "\r\n";
        if (part.content_type)
            header += "Content-Type: " + *part.content_type + "\r\n";
        header += "\r\n";
        total += header.size() + 2;
        chain->push(std::make_unique<MemoryReader>(std::move(header)));
        if (const Bytes* bytes = std::get_if<Bytes>(&part.data)) {
            total += bytes->size();
            chain->push(std::make_unique<MemoryReader>(std::string(bytes->begin(), bytes->end())));
        } else {
            const auto& path = std::get<std::filesystem::path>(part.data);
            std::ifstream file(path, std::ios::binary);
            std::error_code ec;
            auto size = std::filesystem::file_size(path, ec);
            if (!file || ec)
                return zub_base::Err { HttpError::message(std::strerror(ec ? ec.value() : errno ? errno : ENOENT)) };
            total += size;
            chain->push(std::make_unique<FileReader>(std::move(file)));
        }
        chain->push(std::make_unique<MemoryReader>("\r\n"));
    }
    std::string closing = "--" + boundary + "--\r\n";
    total += closing.size();
    chain->push(std::make_unique<MemoryReader>(std::move(closing)));
    return PreparedBody::Stream { total, std::make_shared<SharedReader>(std::move(chain)) };
}

} // namespace

zub_base::Result<Prepared, HttpError> ClientInner::prepare(const Request& request, bool websocket) const
{
    auto parsed = zub_url::Url::parse(trim(request.url));
    if (parsed.is_error())
        return zub_base::Err { HttpError::bad_url(request.url) };
    const zub_url::Url& url = parsed.value();
    std::string_view scheme = url.scheme();
    bool scheme_ok = websocket ? (scheme == "ws" || scheme == "wss") : (scheme == "http" || scheme == "https");
    if (!scheme_ok || url.hostname().empty())
        return zub_base::Err { HttpError::bad_url(request.url) };

    for (const Header& h : headers)
        if (unsafe_header(h))
            return zub_base::Err { HttpError::message("header " + std::string(h.first.substr(0, h.first.find_first_of("\r\n"))) + " holds a line break") };
    for (const Header& h : request.headers)
        if (unsafe_header(h))
            return zub_base::Err { HttpError::message("header " + std::string(h.first.substr(0, h.first.find_first_of("\r\n"))) + " holds a line break") };

    Prepared out;
    out.method = std::string(method_name(request.method));
    out.url = std::string(url.href());
    for (const Header& d : headers) {
        bool overridden = std::any_of(request.headers.begin(), request.headers.end(),
                                      [&](const Header& h) { return header_name_eq(h.first, d.first); });
        if (!overridden)
            out.headers.push_back(d);
    }
    out.headers.insert(out.headers.end(), request.headers.begin(), request.headers.end());
    auto has_header = [&](std::string_view name) {
        return std::any_of(out.headers.begin(), out.headers.end(), [&](const Header& h) { return header_name_eq(h.first, name); });
    };
    if (cookies.kind == CookiePolicy::Kind::Jar && cookies.jar && !has_header("Cookie"))
        if (auto cookie = cookies.jar->header_for(url))
            out.headers.emplace_back("Cookie", *cookie);

    const auto& payload = request.body.value;
    if (const auto* bytes = std::get_if<std::shared_ptr<const Bytes>>(&payload)) {
        out.body.value = *bytes;
    } else if (const auto* path = std::get_if<std::filesystem::path>(&payload)) {
        std::error_code ec;
        auto size = std::filesystem::file_size(*path, ec);
        if (ec)
            return zub_base::Err { HttpError::message(ec.message()) };
        out.body.value = PreparedBody::File { *path, size };
    } else if (const auto* stream = std::get_if<Payload::Stream>(&payload)) {
        out.body.value = PreparedBody::Stream { stream->length, stream->reader };
    } else if (const auto* form = std::get_if<Form>(&payload)) {
        auto encoded = encode_form(*form);
        if (encoded.is_error())
            return zub_base::Err { encoded.error() };
        out.body.value = std::move(encoded).value();
        if (!has_header("Content-Type"))
            out.headers.emplace_back("Content-Type", form->content_type());
    }

    out.protocols = request.protocols;
    out.priority = request.priority;
    out.timeout = request.timeout.value_or(request_timeout);
    out.allow_expensive = request.allows_expensive;
    out.allow_local_network = request.allows_local_network;
    out.allow_constrained = request.allows_constrained;
    out.cache_policy = request.cache_policy;
    return out;
}

} // namespace zub_part_http

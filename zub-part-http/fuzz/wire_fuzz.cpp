// Feeds arbitrary bytes to the HTTP readers: a response head with its body,
// a chunked body alone, a request head, Set-Cookie values, cookie-file lines
// and authentication challenges. Nothing may crash, hang or grow unbounded.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <zub_part_http/auth.hpp>
#include <zub_part_http/cookies.hpp>
#include <zub_url/url.hpp>

#include "wire.hpp"

namespace {

using namespace zub_part_http;
using namespace zub_part_http::testing;

BodySink bounded_sink(std::size_t& total)
{
    return [&total](const std::uint8_t*, std::size_t size) -> WireResult {
        total += size;
        if (total > 64 * 1024 * 1024)
            return zub_base::Err { std::string("too much") };
        return {};
    };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t total = 0;
    {
        MemorySource source(input);
        BufferedReader reader(source, 64);
        auto head = read_response_head(reader);
        if (head.is_ok()) {
            BodySink sink = bounded_sink(total);
            (void)read_response_body(reader, head.value(), "GET", sink);
        }
    }
    {
        MemorySource source(input);
        BufferedReader reader(source, 16);
        BodySink sink = bounded_sink(total);
        (void)read_chunked(reader, sink);
    }
    {
        MemorySource source(input);
        BufferedReader reader(source);
        for (int i = 0; i < 4; ++i) {
            auto head = read_request_head(reader);
            if (head.is_error() || !head.value())
                break;
            BodySink sink = bounded_sink(total);
            if (read_request_body(reader, *head.value(), sink).is_error())
                break;
        }
    }

    static const zub_url::Url url = zub_url::Url::parse("https://www.example.com/a/b").value();
    (void)parse_set_cookie(url, input, now_time());
    if (auto cookie = decode_cookie_line(input))
        (void)encode_cookie_line(*cookie);
    std::vector<ParsedChallenge> challenges;
    parse_value(input, challenges);
    (void)choose_challenge(challenges, false);
    return 0;
}

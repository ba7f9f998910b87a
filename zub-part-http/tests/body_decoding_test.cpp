// The decoder of content codings on its own: fed piece by piece as the
// wire brings them, asked for steps as a reader asks for the body.

#include <string>
#include <variant>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <zub_base/g_object.hpp>

#include "body_decoding.hpp"
#include "test_server_internal.hpp"

using namespace zub_part_http;
using zub_part_http::soup::BodyDecoder;

namespace {

using zub_part_http::testing::zlib_encoded;

std::string gzip(std::string_view data) { return zlib_encoded(data, G_ZLIB_COMPRESSOR_FORMAT_GZIP); }

// The whole body, or why it is not one; the wire comes in pieces of `piece` bytes.
std::variant<std::string, HttpError> decoded(const char* codings, std::string_view wire, std::size_t piece = 1000)
{
    auto decoder = BodyDecoder::for_codings(codings);
    std::string body;
    std::size_t at = 0;
    for (;;) {
        if (decoder->wants_input()) {
            if (at == wire.size())
                break;
            std::size_t n = std::min(piece, wire.size() - at);
            decoder->give(reinterpret_cast<const std::uint8_t*>(wire.data() + at), n);
            at += n;
        }
        auto step = decoder->step();
        if (auto* failure = std::get_if<HttpError>(&step))
            return *failure;
        const Bytes& bytes = std::get<Bytes>(step);
        EXPECT_LE(bytes.size(), BodyDecoder::STEP);
        body.append(bytes.begin(), bytes.end());
    }
    if (auto early = decoder->end())
        return *early;
    return body;
}

std::string text_of(const std::variant<std::string, HttpError>& outcome)
{
    return std::holds_alternative<std::string>(outcome) ? std::get<std::string>(outcome)
                                                        : "error: " + std::get<HttpError>(outcome).to_string();
}

} // namespace

TEST(BodyDecoding, WholeStreamsDecodeWhateverFollowsTheirEnd)
{
    const std::string text(300000, 'z');
    const std::string padding(1000, '\0');
    struct Case {
        const char* why;
        const char* codings;
        std::string wire;
    } cases[] = {
        { "deflate in its zlib wrapper", "deflate", zlib_encoded(text, G_ZLIB_COMPRESSOR_FORMAT_ZLIB) },
        { "deflate sent bare", "deflate", zlib_encoded(text, G_ZLIB_COMPRESSOR_FORMAT_RAW) },
        { "bare deflate in pieces of a byte", "deflate", zlib_encoded(text, G_ZLIB_COMPRESSOR_FORMAT_RAW) },
        { "bytes after the end on the wire", "gzip", gzip(text) + "not the body's" },
        { "padding after the inner end", "gzip, gzip", gzip(gzip(text) + padding) },
        { "three codings", "gzip, deflate, gzip", gzip(zlib_encoded(gzip(text), G_ZLIB_COMPRESSOR_FORMAT_ZLIB)) },
    };
    for (const Case& c : cases) {
        std::size_t piece = std::string_view(c.why).find("a byte") != std::string_view::npos ? 1 : 1000;
        EXPECT_EQ(text_of(decoded(c.codings, c.wire, piece)), text) << c.why;
    }
}

TEST(BodyDecoding, MoreThanAStepAfterAnInnerEndIsNoBody)
{
    // Padding as long as a step is still padding; what goes on past it is a body past its own end.
    const std::string text = "the body\n";
    std::string step_of_padding(BodyDecoder::STEP, '\0');
    EXPECT_EQ(text_of(decoded("gzip, gzip", gzip(gzip(text) + step_of_padding))), text);
    auto longer = decoded("gzip, gzip", gzip(gzip(text) + step_of_padding + "x"));
    ASSERT_TRUE(std::holds_alternative<HttpError>(longer)) << text_of(longer);
    EXPECT_EQ(
        std::get<HttpError>(longer).to_string(),
        "the response body is incomplete: it is not the gzip it claims to be (more follows the end of its stream)");
}

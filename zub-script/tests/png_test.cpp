// The PNG reader against files libpng writes (every colour type and depth it
// reads, every filter, refusals), hand-made DEFLATE streams for the
// decompressor's corner cases, and base64.

#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <functional>

#include <zub_script/png.hpp>

using namespace zub_script;
using Bytes = std::vector<std::uint8_t>;

namespace {

struct PngSpec {
    std::uint32_t width = 5;
    std::uint32_t height = 4;
    int color = PNG_COLOR_TYPE_RGB_ALPHA;
    int depth = 8;
    int interlace = PNG_INTERLACE_NONE;
    int filter = PNG_ALL_FILTERS;
};

int channels_of(int color)
{
    switch (color) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_PALETTE: return 1;
    default: return 4;
    }
}

// Sample k of pixel (x, y): a pattern that differs between neighbours, so
// every filter has something to predict; 16-bit samples have distinct low bytes.
std::uint16_t sample(std::uint32_t x, std::uint32_t y, int k, int depth)
{
    std::uint32_t v = (x * 37 + y * 91 + static_cast<std::uint32_t>(k) * 53) & 0xff;
    return depth == 16 ? static_cast<std::uint16_t>(v << 8 | ((v * 7 + 3) & 0xff)) : static_cast<std::uint16_t>(v);
}

Bytes write_png(const PngSpec& spec)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.depth, spec.color, spec.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (spec.color == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[256];
        for (int i = 0; i < 256; ++i)
            palette[i] = { static_cast<png_byte>(i), static_cast<png_byte>(255 - i), 7 };
        png_set_PLTE(png, info, palette, 256);
    }
    png_set_filter(png, 0, spec.filter);
    png_write_info(png, info);
    if (spec.depth == 16)
        png_set_swap(png); // rows below are little-endian samples
    int channels = channels_of(spec.color);
    int pass_count = png_set_interlace_handling(png);
    std::vector<Bytes> rows(spec.height);
    for (std::uint32_t y = 0; y < spec.height; ++y) {
        for (std::uint32_t x = 0; x < spec.width; ++x) {
            for (int k = 0; k < channels; ++k) {
                std::uint16_t v = sample(x, y, k, spec.depth);
                if (spec.depth == 16) {
                    rows[y].push_back(static_cast<std::uint8_t>(v & 0xff));
                    rows[y].push_back(static_cast<std::uint8_t>(v >> 8));
                } else if (spec.depth == 8) {
                    rows[y].push_back(static_cast<std::uint8_t>(v));
                }
            }
        }
        if (spec.depth < 8)
            rows[y].assign((spec.width * static_cast<std::uint32_t>(spec.depth) + 7) / 8, 0xA5);
    }
    for (int pass = 0; pass < pass_count; ++pass)
        for (auto& row : rows)
            png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::array<std::uint8_t, 4> expected_pixel(const PngSpec& spec, std::uint32_t x, std::uint32_t y)
{
    auto hi = [&](int k) { return static_cast<std::uint8_t>(spec.depth == 16 ? sample(x, y, k, 16) >> 8 : sample(x, y, k, 8)); };
    switch (spec.color) {
    case PNG_COLOR_TYPE_GRAY: return { hi(0), hi(0), hi(0), 255 };
    case PNG_COLOR_TYPE_GRAY_ALPHA: return { hi(0), hi(0), hi(0), hi(1) };
    case PNG_COLOR_TYPE_RGB: return { hi(0), hi(1), hi(2), 255 };
    default: return { hi(0), hi(1), hi(2), hi(3) };
    }
}

TEST(PngDecode, EveryColourTypeDepthAndFilterLibpngWrites)
{
    struct Filter {
        const char* name;
        int flags;
    };
    const Filter filters[] = { { "none", PNG_FILTER_NONE }, { "sub", PNG_FILTER_SUB },   { "up", PNG_FILTER_UP },
                               { "average", PNG_FILTER_AVG }, { "paeth", PNG_FILTER_PAETH }, { "adaptive", PNG_ALL_FILTERS } };
    for (int color : { PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA }) {
        for (int depth : { 8, 16 }) {
            for (const Filter& f : filters) {
                PngSpec spec;
                spec.color = color;
                spec.depth = depth;
                spec.filter = f.flags;
                SCOPED_TRACE(testing::Message() << "colour type " << color << ", depth " << depth << ", " << f.name);
                auto decoded = png::decode(write_png(spec));
                ASSERT_TRUE(decoded.is_ok()) << decoded.error();
                ASSERT_EQ(decoded->width, spec.width);
                ASSERT_EQ(decoded->height, spec.height);
                ASSERT_EQ(decoded->pixels.size(), std::size_t { spec.width } * spec.height * 4);
                for (std::uint32_t y = 0; y < spec.height; ++y)
                    for (std::uint32_t x = 0; x < spec.width; ++x)
                        ASSERT_EQ(decoded->pixel(x, y), expected_pixel(spec, x, y)) << "at " << x << "," << y;
            }
        }
    }
}

TEST(PngDecode, PixelLookupStopsAtTheEdges)
{
    PngSpec spec;
    auto decoded = png::decode(write_png(spec));
    ASSERT_TRUE(decoded.is_ok());
    EXPECT_FALSE(decoded->pixel(spec.width, 0));
    EXPECT_FALSE(decoded->pixel(0, spec.height));
    auto last = decoded->pixel(spec.width - 1, spec.height - 1);
    ASSERT_TRUE(last);
    EXPECT_EQ(0, std::memcmp(last->data(), decoded->pixels.data() + decoded->pixels.size() - 4, 4));
}

Bytes chunk(const char* type, const Bytes& data)
{
    Bytes out;
    auto n = static_cast<std::uint32_t>(data.size());
    for (int shift : { 24, 16, 8, 0 })
        out.push_back(static_cast<std::uint8_t>(n >> shift));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), 4, 0); // CRCs are not read
    return out;
}

const Bytes SIGNATURE = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A };

Bytes ihdr(std::uint8_t depth, std::uint8_t color, std::uint8_t interlace, std::size_t length = 13)
{
    Bytes data = { 0, 0, 0, 1, 0, 0, 0, 1, depth, color, 0, 0, interlace };
    data.resize(length);
    return chunk("IHDR", data);
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(PngDecode, RefusalsWithTheirMessages)
{
    PngSpec palette;
    palette.color = PNG_COLOR_TYPE_PALETTE;
    PngSpec one_bit;
    one_bit.color = PNG_COLOR_TYPE_GRAY;
    one_bit.depth = 1;
    PngSpec adam7;
    adam7.interlace = PNG_INTERLACE_ADAM7;
    Bytes full = write_png(PngSpec {});

    struct Case {
        const char* why;
        Bytes bytes;
        const char* error;
    };
    const Case cases[] = {
        { "seven bytes", Bytes(SIGNATURE.begin(), SIGNATURE.begin() + 7), "not a PNG" },
        { "eight bytes that are not the signature", Bytes(8, 'x'), "not a PNG" },
        { "a signature and fewer than 8 more bytes", concat({ SIGNATURE, Bytes(7, 0) }), "no IHDR" },
        { "an IHDR of 12 bytes", concat({ SIGNATURE, ihdr(8, 6, 0, 12), chunk("IEND", {}) }), "short IHDR" },
        { "a chunk that runs past the end", concat({ SIGNATURE, Bytes { 0, 0, 1, 0, 'I', 'D', 'A', 'T', 1 } }),
          "truncated PNG chunk" },
        { "no IHDR at all", concat({ SIGNATURE, chunk("IDAT", { 1, 2, 3 }), chunk("IEND", {}) }), "no IHDR" },
        { "a palette image", write_png(palette), "PNG color type 3" },
        { "a 1-bit grey image", write_png(one_bit), "PNG bit depth 1" },
        { "an Adam7 image", write_png(adam7), "interlaced PNG" },
        { "no IDAT", concat({ SIGNATURE, ihdr(8, 6, 0), chunk("IEND", {}) }), "empty IDAT" },
        { "a one-byte IDAT", concat({ SIGNATURE, ihdr(8, 6, 0), chunk("IDAT", { 0x78 }), chunk("IEND", {}) }),
          "empty IDAT" },
        { "only the zlib header", concat({ SIGNATURE, ihdr(8, 6, 0), chunk("IDAT", { 0x78, 0x9c }), chunk("IEND", {}) }),
          "deflate data ran out" },
        { "a cut-off file", Bytes(full.begin(), full.begin() + static_cast<long>(full.size() / 2)), "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto decoded = png::decode(c.bytes);
        ASSERT_TRUE(decoded.is_error());
        EXPECT_NE(decoded.error().find(c.error), std::string::npos) << decoded.error();
    }
}

// DEFLATE bits, least significant first; Huffman codes go most significant first.
class BitWriter {
public:
    Bytes bytes;
    void bits(std::uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            bit((value >> i) & 1);
    }
    void code(std::uint32_t code, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            bit((code >> i) & 1);
    }
    void align()
    {
        m_used = 0;
    }
    void raw(std::uint8_t byte)
    {
        align();
        bytes.push_back(byte);
    }

private:
    void bit(std::uint32_t b)
    {
        if (m_used == 0)
            bytes.push_back(0);
        bytes.back() = static_cast<std::uint8_t>(bytes.back() | (b << m_used));
        m_used = (m_used + 1) % 8;
    }
    int m_used = 0;
};

void fixed_literal(BitWriter& w, std::uint8_t literal) { w.code(0x30u + literal, 8); }
void fixed_end(BitWriter& w) { w.code(0, 7); }

TEST(Inflate, StoredAndFixedBlocksBackReferencesAndErrors)
{
    {
        SCOPED_TRACE("an empty stored block, then a final fixed block; NLEN is not checked");
        BitWriter w;
        w.bits(0, 1), w.bits(0, 2);
        for (std::uint8_t b : { 0, 0, 0x12, 0x34 })
            w.raw(b);
        w.bits(1, 1), w.bits(1, 2);
        fixed_literal(w, 'A');
        fixed_end(w);
        auto out = png::inflate(w.bytes);
        ASSERT_TRUE(out.is_ok()) << out.error();
        EXPECT_EQ(out.value(), Bytes { 'A' });
    }
    {
        SCOPED_TRACE("distance 1, length 10 after one byte");
        BitWriter w;
        w.bits(1, 1), w.bits(1, 2);
        fixed_literal(w, 'z');
        w.code(264 - 256, 7); // length 10
        w.code(0, 5); // distance 1
        fixed_end(w);
        auto out = png::inflate(w.bytes);
        ASSERT_TRUE(out.is_ok()) << out.error();
        EXPECT_EQ(out.value(), Bytes(11, 'z'));
    }
    {
        SCOPED_TRACE("a distance longer than the output");
        BitWriter w;
        w.bits(1, 1), w.bits(1, 2);
        w.code(257 - 256, 7);
        w.code(0, 5);
        auto out = png::inflate(w.bytes);
        ASSERT_TRUE(out.is_error());
        EXPECT_EQ(out.error(), "distance before the start");
    }
    {
        SCOPED_TRACE("code lengths that begin with a repeat");
        BitWriter w;
        w.bits(1, 1), w.bits(2, 2);
        w.bits(0, 5), w.bits(0, 5), w.bits(0, 4); // 257, 1, four code-length codes: 16, 17, 18, 0
        w.bits(1, 3), w.bits(0, 3), w.bits(0, 3), w.bits(1, 3);
        w.code(1, 1); // symbol 16 (symbol 0 has code 0)
        w.bits(0, 2);
        auto out = png::inflate(w.bytes);
        ASSERT_TRUE(out.is_error());
        EXPECT_EQ(out.error(), "repeat with no previous length");
    }
    struct Case {
        const char* why;
        Bytes data;
        const char* error;
    };
    const Case cases[] = {
        { "block type 3", { 0x07 }, "bad deflate block type" },
        { "nothing at all", {}, "deflate data ran out" },
        { "a stored header cut short", { 0x01, 0x05 }, "short stored block" },
        { "stored data cut short", { 0x01, 0x05, 0x00, 0xfa, 0xff, 'a' }, "short stored block" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto out = png::inflate(c.data);
        ASSERT_TRUE(out.is_error());
        EXPECT_EQ(out.error(), c.error);
    }
}

TEST(Base64, EncodeAndTheLenientDecode)
{
    auto bytes = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
    EXPECT_EQ(b64encode(bytes("abc")), "YWJj");
    EXPECT_EQ(b64encode(bytes("a")), "YQ==");
    EXPECT_EQ(b64encode(bytes("ab")), "YWI=");
    EXPECT_EQ(b64encode({}), "");
    EXPECT_EQ(b64encode(Bytes { 0xfb, 0xff }), "+/8=");
    EXPECT_EQ(b64decode("YW\r\nJj"), bytes("abc"));
    EXPECT_EQ(b64decode("YWI="), bytes("ab"));
    EXPECT_EQ(b64decode("YQ=="), bytes("a"));
    EXPECT_EQ(b64decode("YWJjZA"), bytes("abc"));
    EXPECT_EQ(b64decode("+/8="), (Bytes { 0xfb, 0xff }));
    EXPECT_EQ(b64decode("\xc3\xa9" "AA").size(), 3u); // unknown bytes count as zero
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(b64decode(b64encode(all)), all);
}

} // namespace

// The PNG reader, its DEFLATE decompressor (bit by bit, small rather than
// fast: it reads one capture per pixel sample) and base64.

#include <zub_script/png.hpp>

#include <fmt/core.h>

namespace zub_script {

namespace png {

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Error {
    std::string message;
};

// Bits least significant first; a byte is loaded only when a bit is needed.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> data) : m_data(data) {}

    std::uint32_t bit()
    {
        if (m_count == 0) {
            if (m_pos >= m_data.size())
                throw Error { "deflate data ran out" };
            m_buffer = m_data[m_pos++];
            m_count = 8;
        }
        std::uint32_t b = m_buffer & 1u;
        m_buffer >>= 1;
        --m_count;
        return b;
    }
    std::uint32_t bits(int n)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < n; ++i)
            value |= bit() << i;
        return value;
    }
    void drop_partial_byte() { m_count = 0; }
    std::size_t remaining_bytes() const { return m_data.size() - m_pos; }
    std::uint8_t byte() { return m_data[m_pos++]; }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
    std::uint32_t m_buffer = 0;
    int m_count = 0;
};

// Canonical Huffman codes as DEFLATE defines them.
struct Huffman {
    std::array<std::uint16_t, 16> counts {};
    std::vector<std::uint16_t> symbols;

    explicit Huffman(std::span<const std::uint8_t> lengths)
    {
        for (std::uint8_t l : lengths)
            ++counts[l];
        counts[0] = 0;
        std::array<std::uint16_t, 16> offsets {};
        for (std::size_t len = 1; len < 16; ++len)
            offsets[len] = static_cast<std::uint16_t>(offsets[len - 1] + counts[len - 1]);
        std::size_t coded = 0;
        for (std::size_t len = 1; len < 16; ++len)
            coded += counts[len];
        symbols.assign(coded, 0);
        for (std::size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] != 0)
                symbols[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
    }

    std::uint16_t decode(BitReader& in) const
    {
        int code = 0, first = 0, index = 0;
        for (std::size_t len = 1; len < 16; ++len) {
            code |= static_cast<int>(in.bit());
            int count = counts[len];
            if (code - count < first) {
                auto at = static_cast<std::size_t>(index + (code - first));
                if (at >= symbols.size())
                    throw Error { "bad Huffman symbol" };
                return symbols[at];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        throw Error { "bad Huffman code" };
    }
};

constexpr std::uint16_t LENGTH_BASE[29] = { 3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258 };
constexpr std::uint8_t LENGTH_EXTRA[29] = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };
constexpr std::uint16_t DIST_BASE[30] = { 1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                          193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577 };
constexpr std::uint8_t DIST_EXTRA[30] = { 0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                          6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13 };

void codes(BitReader& in, Bytes& out, const Huffman& lengths, const Huffman& distances)
{
    for (;;) {
        std::uint16_t symbol = lengths.decode(in);
        if (symbol < 256) {
            out.push_back(static_cast<std::uint8_t>(symbol));
            continue;
        }
        if (symbol == 256)
            return;
        symbol = static_cast<std::uint16_t>(symbol - 257);
        if (symbol >= 29)
            throw Error { "bad length code" };
        std::size_t length = LENGTH_BASE[symbol] + in.bits(LENGTH_EXTRA[symbol]);
        std::uint16_t d = distances.decode(in);
        if (d >= 30)
            throw Error { "bad distance code" };
        std::size_t distance = DIST_BASE[d] + in.bits(DIST_EXTRA[d]);
        if (distance > out.size())
            throw Error { "distance before the start" };
        // One byte at a time, so that overlapping copies repeat.
        for (std::size_t i = 0; i < length; ++i)
            out.push_back(out[out.size() - distance]);
    }
}

void fixed_block(BitReader& in, Bytes& out)
{
    std::array<std::uint8_t, 288> lengths {};
    for (std::size_t i = 0; i < 288; ++i)
        lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    std::array<std::uint8_t, 30> distance_lengths {};
    distance_lengths.fill(5);
    codes(in, out, Huffman(lengths), Huffman(distance_lengths));
}

void dynamic_block(BitReader& in, Bytes& out)
{
    const std::size_t hlit = in.bits(5) + 257;
    const std::size_t hdist = in.bits(5) + 1;
    const std::size_t hclen = in.bits(4) + 4;
    static constexpr std::uint8_t ORDER[19] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };
    std::array<std::uint8_t, 19> code_lengths {};
    for (std::size_t i = 0; i < hclen; ++i)
        code_lengths[ORDER[i]] = static_cast<std::uint8_t>(in.bits(3));
    Huffman code_table(code_lengths);

    std::vector<std::uint8_t> lengths(hlit + hdist, 0);
    std::size_t n = 0;
    while (n < lengths.size()) {
        std::uint16_t symbol = code_table.decode(in);
        if (symbol < 16) {
            lengths[n++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t value = 0;
        std::size_t repeat = 0;
        if (symbol == 16) {
            if (n == 0)
                throw Error { "repeat with no previous length" };
            value = lengths[n - 1];
            repeat = 3 + in.bits(2);
        } else if (symbol == 17) {
            repeat = 3 + in.bits(3);
        } else {
            repeat = 11 + in.bits(7);
        }
        if (n + repeat > lengths.size())
            throw Error { "too many code lengths" };
        for (std::size_t i = 0; i < repeat; ++i)
            lengths[n++] = value;
    }
    std::span<const std::uint8_t> all(lengths);
    codes(in, out, Huffman(all.subspan(0, hlit)), Huffman(all.subspan(hlit)));
}

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at)
{
    return (std::uint32_t { b[at] } << 24) | (std::uint32_t { b[at + 1] } << 16) | (std::uint32_t { b[at + 2] } << 8)
        | std::uint32_t { b[at + 3] };
}

std::uint8_t paeth(int a, int b, int c)
{
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

} // namespace

std::optional<std::array<std::uint8_t, 4>> Rgba::pixel(std::uint32_t x, std::uint32_t y) const
{
    if (x >= width || y >= height)
        return std::nullopt;
    std::size_t at = (std::size_t { y } * width + x) * 4;
    return std::array<std::uint8_t, 4> { pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3] };
}

zub_base::Result<std::vector<std::uint8_t>, std::string> inflate(std::span<const std::uint8_t> data)
{
    Bytes out;
    BitReader in(data);
    try {
        for (;;) {
            bool last = in.bit() != 0;
            switch (in.bits(2)) {
            case 0: {
                in.drop_partial_byte();
                if (in.remaining_bytes() < 4)
                    throw Error { "short stored block" };
                std::size_t len = in.byte();
                len |= std::size_t { in.byte() } << 8;
                // NLEN is not compared with LEN.
                in.byte();
                in.byte();
                if (in.remaining_bytes() < len)
                    throw Error { "short stored block" };
                for (std::size_t i = 0; i < len; ++i)
                    out.push_back(in.byte());
                break;
            }
            case 1: fixed_block(in, out); break;
            case 2: dynamic_block(in, out); break;
            default: throw Error { "bad deflate block type" };
            }
            if (last)
                return out;
        }
    } catch (const Error& e) {
        return zub_base::Err { e.message };
    }
}

zub_base::Result<Rgba, std::string> decode(std::span<const std::uint8_t> bytes)
{
    static constexpr std::uint8_t SIGNATURE[8] = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A };
    if (bytes.size() < 8 || !std::equal(SIGNATURE, SIGNATURE + 8, bytes.begin()))
        return zub_base::Err { std::string("not a PNG") };
    if (bytes.size() < 16)
        return zub_base::Err { std::string("no IHDR") };

    struct Header {
        std::uint32_t width, height;
        std::uint8_t depth, color, interlace;
    };
    std::optional<Header> header;
    Bytes compressed;
    std::size_t at = 8;
    while (at + 8 <= bytes.size()) {
        std::uint64_t length = be32(bytes, at);
        std::string_view type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        if (at + 8 + length > bytes.size())
            return zub_base::Err { std::string("truncated PNG chunk") };
        auto data = bytes.subspan(at + 8, static_cast<std::size_t>(length));
        if (type == "IHDR") {
            if (length < 13)
                return zub_base::Err { std::string("short IHDR") };
            header = Header { be32(data, 0), be32(data, 4), data[8], data[9], data[12] };
        } else if (type == "IDAT") {
            compressed.insert(compressed.end(), data.begin(), data.end());
        } else if (type == "IEND") {
            break;
        }
        // This chunk's CRC and the next chunk's length and type must fit.
        if (at + length + 20 > bytes.size())
            break;
        at += 12 + static_cast<std::size_t>(length);
    }
    if (!header)
        return zub_base::Err { std::string("no IHDR") };
    if (header->interlace != 0)
        return zub_base::Err { std::string("interlaced PNG") };
    std::uint64_t channels = 0;
    switch (header->color) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return zub_base::Err { fmt::format("PNG color type {}", header->color) };
    }
    if (header->depth != 8 && header->depth != 16)
        return zub_base::Err { fmt::format("PNG bit depth {}", header->depth) };
    if (compressed.size() <= 1)
        return zub_base::Err { std::string("empty IDAT") };
    auto raw = inflate(std::span<const std::uint8_t>(compressed).subspan(2));
    if (raw.is_error())
        return zub_base::Err { raw.release_error() };

    // 64-bit products: 2^32 - 1 pixels of 8 bytes still fit.
    const std::uint64_t bpp = channels * header->depth / 8;
    const std::uint64_t row = bpp * header->width;
    const std::uint64_t height = header->height;
    if (raw->size() / (row + 1) < height)
        return zub_base::Err { std::string("short image data") };

    Bytes image(static_cast<std::size_t>(row * height));
    const Bytes& in = raw.value();
    for (std::uint64_t y = 0; y < height; ++y) {
        std::uint8_t filter = in[static_cast<std::size_t>(y * (row + 1))];
        const std::uint8_t* src = in.data() + y * (row + 1) + 1;
        std::uint8_t* dst = image.data() + y * row;
        const std::uint8_t* up = y > 0 ? dst - row : nullptr;
        for (std::uint64_t i = 0; i < row; ++i) {
            int a = i >= bpp ? dst[i - bpp] : 0;
            int b = up ? up[i] : 0;
            int c = (up && i >= bpp) ? up[i - bpp] : 0;
            int predicted = 0;
            switch (filter) {
            case 0: predicted = 0; break;
            case 1: predicted = a; break;
            case 2: predicted = b; break;
            case 3: predicted = (a + b) / 2; break;
            case 4: predicted = paeth(a, b, c); break;
            default: return zub_base::Err { fmt::format("PNG filter {}", filter) };
            }
            dst[i] = static_cast<std::uint8_t>(src[i] + predicted);
        }
    }

    Rgba out;
    out.width = header->width;
    out.height = header->height;
    out.pixels.resize(static_cast<std::size_t>(std::uint64_t { header->width } * height * 4));
    const std::uint64_t sample = header->depth / 8; // the high byte comes first
    for (std::uint64_t p = 0; p < std::uint64_t { header->width } * height; ++p) {
        const std::uint8_t* px = image.data() + p * bpp;
        std::uint8_t* o = out.pixels.data() + p * 4;
        auto s = [&](std::uint64_t k) { return px[k * sample]; };
        switch (channels) {
        case 1: o[0] = o[1] = o[2] = s(0), o[3] = 255; break;
        case 2: o[0] = o[1] = o[2] = s(0), o[3] = s(1); break;
        case 3: o[0] = s(0), o[1] = s(1), o[2] = s(2), o[3] = 255; break;
        default: o[0] = s(0), o[1] = s(1), o[2] = s(2), o[3] = s(3); break;
        }
    }
    return out;
}

} // namespace png

namespace {
constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string b64encode(std::span<const std::uint8_t> bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t n = std::uint32_t { bytes[i] } << 16;
        if (i + 1 < bytes.size())
            n |= std::uint32_t { bytes[i + 1] } << 8;
        if (i + 2 < bytes.size())
            n |= bytes[i + 2];
        out += ALPHABET[(n >> 18) & 63];
        out += ALPHABET[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? ALPHABET[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? ALPHABET[n & 63] : '=';
    }
    return out;
}

std::vector<std::uint8_t> b64decode(std::string_view text)
{
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n')
            kept += c;
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 4 <= kept.size(); i += 4) {
        std::uint32_t n = 0;
        int pads = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            char c = kept[i + k];
            std::uint32_t v = 0;
            if (c == '=')
                ++pads;
            else if (auto at = ALPHABET.find(c); at != std::string_view::npos)
                v = static_cast<std::uint32_t>(at);
            n = (n << 6) | v;
        }
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (pads < 2)
            out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (pads == 0)
            out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

} // namespace zub_script

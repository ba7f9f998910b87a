// TIFF structures: reading the EXIF block (a TIFF directory tree inside
// JPEG, PNG and WebP files) and writing uncompressed RGBA TIFF files.

#include "codec.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <set>

namespace zub_toolkit_gtk::images::detail {

namespace {

using Span = std::span<const std::uint8_t>;

struct Tiff {
    Span b;
    bool big_endian = false;

    std::uint16_t u16(std::size_t at) const
    {
        return big_endian ? static_cast<std::uint16_t>(b[at] << 8 | b[at + 1])
                          : static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
    }
    std::uint32_t u32(std::size_t at) const
    {
        std::uint32_t hi = u16(at), lo = u16(at + 2);
        return big_endian ? hi << 16 | lo : lo << 16 | hi;
    }
};

struct TagName {
    std::uint16_t tag;
    std::string_view name;
};

// The tags whose values mean something to a reader of image properties.
constexpr TagName TAGS[] = {
    { 0x010F, "Make" },           { 0x0110, "Model" },           { 0x0112, "Orientation" },
    { 0x011A, "XResolution" },    { 0x011B, "YResolution" },     { 0x0128, "ResolutionUnit" },
    { 0x0131, "Software" },       { 0x0132, "DateTime" },        { 0x013B, "Artist" },
    { 0x8298, "Copyright" },      { 0x829A, "ExposureTime" },    { 0x829D, "FNumber" },
    { 0x8827, "ISOSpeedRatings" }, { 0x9003, "DateTimeOriginal" }, { 0x9004, "DateTimeDigitized" },
    { 0x9209, "Flash" },          { 0x920A, "FocalLength" },     { 0xA002, "PixelXDimension" },
    { 0xA003, "PixelYDimension" }, { 0xA434, "LensModel" },
};
constexpr std::uint16_t EXIF_IFD = 0x8769;

std::optional<std::string_view> name_of(std::uint16_t tag)
{
    for (const auto& t : TAGS)
        if (t.tag == tag)
            return t.name;
    return std::nullopt;
}

constexpr std::size_t type_size(std::uint16_t type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 13: return 4;
    case 5: case 10: return 8;
    default: return 0;
    }
}

// The value's text: ASCII up to its end, numbers in decimal joined by ", ".
std::optional<std::string> value_text(const Tiff& t, std::uint16_t type, std::uint32_t count, std::size_t at)
{
    if (type == 2) {
        std::string s;
        for (std::uint32_t i = 0; i < count && t.b[at + i]; ++i)
            s.push_back(static_cast<char>(t.b[at + i]));
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
    if (type == 7 || type_size(type) == 0)
        return std::nullopt;
    std::string s;
    std::uint32_t shown = std::min<std::uint32_t>(count, 8);
    for (std::uint32_t i = 0; i < shown; ++i) {
        std::size_t p = at + i * type_size(type);
        std::string v;
        switch (type) {
        case 1: v = fmt::format("{}", t.b[p]); break;
        case 6: v = fmt::format("{}", static_cast<std::int8_t>(t.b[p])); break;
        case 3: v = fmt::format("{}", t.u16(p)); break;
        case 8: v = fmt::format("{}", static_cast<std::int16_t>(t.u16(p))); break;
        case 4: v = fmt::format("{}", t.u32(p)); break;
        case 9: v = fmt::format("{}", static_cast<std::int32_t>(t.u32(p))); break;
        case 5:
        case 10: {
            double n = type == 5 ? double(t.u32(p)) : double(static_cast<std::int32_t>(t.u32(p)));
            double d = type == 5 ? double(t.u32(p + 4)) : double(static_cast<std::int32_t>(t.u32(p + 4)));
            v = d == 0 ? std::string("0") : fmt::format("{}", n / d);
            break;
        }
        }
        if (i)
            s += ", ";
        s += v;
    }
    return s;
}

void read_directory(const Tiff& t, std::uint32_t offset, std::set<std::uint32_t>& seen,
                    std::vector<std::pair<std::string, std::string>>& out)
{
    if (!seen.insert(offset).second || offset > t.b.size() || t.b.size() - offset < 2)
        return;
    std::size_t count = t.u16(offset);
    if (count * 12 > t.b.size() - offset - 2)
        return;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t e = offset + 2 + i * 12;
        std::uint16_t tag = t.u16(e), type = t.u16(e + 2);
        std::uint32_t n = t.u32(e + 4);
        std::size_t size = type_size(type);
        if (size == 0 || n == 0 || n > t.b.size() / size)
            continue;
        std::size_t at = e + 8;
        if (size * n > 4) {
            at = t.u32(e + 8);
            if (at > t.b.size() || size * n > t.b.size() - at)
                continue;
        }
        if (tag == EXIF_IFD && (type == 4 || type == 13)) {
            read_directory(t, t.u32(at), seen, out);
            continue;
        }
        auto name = name_of(tag);
        if (!name)
            continue;
        if (auto text = value_text(t, type, n, at))
            out.emplace_back(std::string(*name), std::move(*text));
    }
}

} // namespace

std::vector<std::pair<std::string, std::string>> read_exif(Span tiff)
{
    std::vector<std::pair<std::string, std::string>> out;
    if (tiff.size() < 8)
        return out;
    Tiff t { tiff, tiff[0] == 'M' };
    if (!((tiff[0] == 'I' && tiff[1] == 'I') || (tiff[0] == 'M' && tiff[1] == 'M')) || t.u16(2) != 42)
        return out;
    std::set<std::uint32_t> seen;
    read_directory(t, t.u32(4), seen, out);
    return out;
}

std::optional<zub_spec::Bytes> encode_tiff(const PixelView& pixels)
{
    // Header, then the pixels, then the directory and its out-of-line values.
    std::uint64_t image = std::uint64_t { pixels.width } * pixels.height * 4;
    if (image > 0xFFFF0000u)
        return std::nullopt;
    zub_spec::Bytes out;
    out.reserve(image + 256);
    out.insert(out.end(), { 'I', 'I', 42, 0 });
    auto directory = static_cast<std::uint32_t>(8 + image);
    put32(out, directory);
    for (std::uint32_t y = 0; y < pixels.height; ++y) {
        for (std::uint32_t x = 0; x < pixels.width; ++x) {
            auto px = straight_rgba(pixels, x, y);
            out.insert(out.end(), px.begin(), px.end());
        }
    }
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    constexpr std::uint16_t SHORT = 3, LONG = 4, RATIONAL = 5;
    constexpr std::uint32_t ENTRIES = 14;
    std::uint32_t extra = directory + 2 + ENTRIES * 12 + 4; // out-of-line values follow the directory
    std::uint32_t bits_at = extra, resolution_at = extra + 8;
    const Entry entries[ENTRIES] = {
        { 256, LONG, 1, pixels.width },
        { 257, LONG, 1, pixels.height },
        { 258, SHORT, 4, bits_at },
        { 259, SHORT, 1, 1 },   // no compression
        { 262, SHORT, 1, 2 },   // RGB
        { 273, LONG, 1, 8 },    // the one strip
        { 277, SHORT, 1, 4 },
        { 278, LONG, 1, pixels.height },
        { 279, LONG, 1, static_cast<std::uint32_t>(image) },
        { 282, RATIONAL, 1, resolution_at },
        { 283, RATIONAL, 1, resolution_at },
        { 284, SHORT, 1, 1 },   // chunky
        { 296, SHORT, 1, 2 },   // inches
        { 338, SHORT, 1, 2 },   // unassociated alpha
    };
    put16(out, ENTRIES);
    for (const Entry& e : entries) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        if (e.type == SHORT && e.count == 1) {
            put16(out, static_cast<std::uint16_t>(e.value));
            put16(out, 0);
        } else {
            put32(out, e.value);
        }
    }
    put32(out, 0); // no further directory
    for (int i = 0; i < 4; ++i)
        put16(out, 8);
    put32(out, 72);
    put32(out, 1);
    return out;
}

} // namespace zub_toolkit_gtk::images::detail

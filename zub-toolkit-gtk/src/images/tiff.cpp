// TIFF structures: reading the EXIF block (a TIFF directory tree inside
// JPEG, PNG and WebP files), decoding TIFF files through libtiff (the first
// image of the file) and writing uncompressed RGBA TIFF files.

#include "codec.hpp"

#include <tiffio.h>

#include <fmt/core.h>

#include <algorithm>
#include <cstring>
#include <limits>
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

namespace {

// libtiff reads the bytes through these; it never writes.
struct Memory {
    Span b;
    std::uint64_t at = 0;
};

tmsize_t read_memory(thandle_t handle, void* out, tmsize_t size)
{
    auto* m = static_cast<Memory*>(handle);
    if (size < 0)
        return -1;
    std::uint64_t left = m->at < m->b.size() ? m->b.size() - m->at : 0;
    auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), left);
    if (n == 0)
        return 0;
    std::memcpy(out, m->b.data() + m->at, n);
    m->at += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t write_nothing(thandle_t, void*, tmsize_t) { return 0; }

toff_t seek_memory(thandle_t handle, toff_t offset, int whence)
{
    auto* m = static_cast<Memory*>(handle);
    // Offsets arrive unsigned; a step back is a negative number cast.
    auto delta = static_cast<std::int64_t>(offset);
    std::int64_t base = whence == SEEK_CUR ? static_cast<std::int64_t>(m->at)
        : whence == SEEK_END               ? static_cast<std::int64_t>(m->b.size())
                                           : 0;
    if (whence == SEEK_SET)
        delta = offset > static_cast<toff_t>(std::numeric_limits<std::int64_t>::max()) ? -1 : delta;
    if (delta < 0 && base < -delta)
        return static_cast<toff_t>(-1);
    if (delta > 0 && base > std::numeric_limits<std::int64_t>::max() - delta)
        return static_cast<toff_t>(-1);
    m->at = static_cast<std::uint64_t>(base + delta);
    return m->at;
}

int close_nothing(thandle_t) { return 0; }
toff_t size_of(thandle_t handle) { return static_cast<Memory*>(handle)->b.size(); }
int map_nothing(thandle_t, void**, toff_t*) { return 0; }
void unmap_nothing(thandle_t, void*, toff_t) { }
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Options {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    ~Options()
    {
        if (options)
            TIFFOpenOptionsFree(options);
    }
};

struct File {
    TIFF* tiff = nullptr;
    ~File()
    {
        if (tiff)
            TIFFClose(tiff);
    }
};

} // namespace

zub_base::Result<Decoded, DecodeFailure> decode_tiff(Span bytes, const Limits& limits)
{
    auto bad = zub_base::Err { DecodeFailure::Undecodable };
    Options options;
    if (!options.options)
        return bad;
    // No single buffer of libtiff's may outgrow what a whole held image takes.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.options, static_cast<tmsize_t>(limits.held() * 4 + (1 << 20)));
    TIFFOpenOptionsSetErrorHandlerExtR(options.options, quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.options, quiet, nullptr);
    Memory memory { bytes };
    // "m": read through the functions, never a mapping.
    File file { TIFFClientOpenExt("image", "rm", &memory, read_memory, write_nothing, seek_memory, close_nothing,
                                  size_of, map_nothing, unmap_nothing, options.options) };
    if (!file.tiff)
        return bad;
    std::uint32_t width = 0, height = 0;
    if (!TIFFGetField(file.tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(file.tiff, TIFFTAG_IMAGELENGTH, &height)
        || width == 0 || height == 0)
        return bad;
    if (std::uint64_t { width } * height > limits.held())
        return zub_base::Err { DecodeFailure::TooLarge };
    char message[1024] = {};
    if (!TIFFRGBAImageOK(file.tiff, message))
        return bad;
    auto pixels = allocate(width, height, limits);
    if (!pixels)
        return zub_base::Err { DecodeFailure::TooLarge };
    Decoded out;
    out.pixels = std::move(*pixels);
    std::uint16_t extra = 0;
    std::uint16_t* kinds = nullptr;
    out.pixels.has_alpha = TIFFGetField(file.tiff, TIFFTAG_EXTRASAMPLES, &extra, &kinds) && extra > 0;
    // libtiff fills the buffer with one 32-bit word a pixel, read back word by word in place.
    std::uint8_t* d = out.pixels.data.data();
    if (!TIFFReadRGBAImageOriented(file.tiff, width, height, reinterpret_cast<std::uint32_t*>(d), ORIENTATION_TOPLEFT,
                                   1))
        return bad;
    // Its colours are premultiplied; the rows want straight ones until the profile is applied.
    for (std::size_t i = 0, n = std::size_t { width } * height; i < n; ++i, d += 4) {
        std::uint32_t word;
        std::memcpy(&word, d, 4);
        std::uint32_t a = TIFFGetA(word);
        auto un = [a](std::uint32_t c) {
            return a == 0 ? std::uint8_t { 0 } : static_cast<std::uint8_t>(std::min(255u, (c * 255 + a / 2) / a));
        };
        d[0] = un(TIFFGetR(word));
        d[1] = un(TIFFGetG(word));
        d[2] = un(TIFFGetB(word));
        d[3] = static_cast<std::uint8_t>(a);
    }
    float resolution = 0;
    std::uint16_t unit = RESUNIT_INCH;
    if (TIFFGetField(file.tiff, TIFFTAG_XRESOLUTION, &resolution)) {
        TIFFGetFieldDefaulted(file.tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
        if (unit == RESUNIT_INCH)
            out.properties.dpi = reported_dpi(resolution);
        else if (unit == RESUNIT_CENTIMETER)
            out.properties.dpi = reported_dpi(resolution * 2.54);
    }
    std::uint32_t icc_length = 0;
    void* icc = nullptr;
    Span profile;
    if (TIFFGetField(file.tiff, TIFFTAG_ICCPROFILE, &icc_length, &icc) && icc)
        profile = Span(static_cast<const std::uint8_t*>(icc), icc_length);
    finish_rgba(out.pixels, profile);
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

// Decodes arbitrary bytes as an image: every reader must stay inside the
// bytes and inside the pixel limit whatever the headers claim, and what it
// answers must be a whole premultiplied bitmap that encodes again.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "codec.hpp"

namespace images = zub_toolkit_gtk::images;

namespace {

[[noreturn]] void fail(const char* why)
{
    std::fprintf(stderr, "%s\n", why);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A small limit keeps each run fast; the limit's check is what is exercised.
    constexpr std::uint64_t LIMIT = 1u << 20;
    auto decoded = images::decode(std::span<const std::uint8_t>(data, size), images::Limits { LIMIT });
    if (!decoded)
        return 0;
    const images::Pixels& p = decoded.value().pixels;
    if (p.width == 0 || p.height == 0 || std::uint64_t { p.width } * p.height > LIMIT)
        fail("a decoded size outside the limit");
    if (p.data.size() != p.stride() * p.height)
        fail("pixel rows of the wrong length");
    for (std::size_t i = 0; i < p.data.size(); i += 4) {
        std::uint32_t word;
        std::memcpy(&word, p.data.data() + i, 4);
        std::uint32_t a = word >> 24;
        if (((word >> 16) & 0xFF) > a || ((word >> 8) & 0xFF) > a || (word & 0xFF) > a)
            fail("a colour above its alpha: not premultiplied");
    }
    auto png = images::encode(images::view_of(p), zub_spec::ImageFormat::Png, std::nullopt);
    if (!png)
        fail("a decoded bitmap that does not encode");
    auto again = images::decode(png.value(), images::Limits { LIMIT });
    if (!again || again.value().pixels.width != p.width || again.value().pixels.height != p.height)
        fail("the re-encoded bitmap does not decode to its size");
    return 0;
}

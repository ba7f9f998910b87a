// Any bytes as a capture: decoding never crashes, and a decoded image holds
// exactly its pixels.

#include <cstdint>
#include <cstdlib>
#include <span>

#include <zub_script/png.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto image = zub_script::png::decode(std::span<const std::uint8_t>(data, size));
    if (image.is_ok() && image->pixels.size() != std::size_t { image->width } * image->height * 4)
        std::abort();
    auto raw = zub_script::png::inflate(std::span<const std::uint8_t>(data, size));
    (void)raw;
    return 0;
}

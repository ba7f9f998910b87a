#include <zub_spec/transfer.hpp>

#include <cstdlib>

// Decoding must never crash or over-read; whatever decodes must encode back
// to the very same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto offer = zub_spec::transfer::Offer::decode(bytes)) {
        const auto again = offer->encode();
        if (!again || *again != zub_spec::transfer::Bytes(bytes.begin(), bytes.end())) std::abort();
        (void)offer->types();
    }
    (void)zub_spec::transfer::file_paths(bytes);
    return 0;
}

// Parses arbitrary bytes, alone and against two bases, and checks that a
// serialisation parses back to itself.

#include <zub_url/idna.hpp>
#include <zub_url/url.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void check_round_trip(std::string_view input, const zub_url::Url* base)
{
    auto first = zub_url::Url::parse(input, base);
    if (!first)
        return;
    auto second = zub_url::Url::parse(first->href());
    if (!second || second->href() != first->href()) {
        std::fprintf(stderr, "serialisation does not parse back to itself: %.*s\n",
                     static_cast<int>(first->href().size()), first->href().data());
        std::abort();
    }
    (void)zub_url::domain_to_unicode(first->hostname());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto web_base = zub_url::Url::parse("https://user:pass@example.com:8080/a/b/c?q=1#f");
    static const auto file_base = zub_url::Url::parse("file:///C:/dir/file");
    static const auto opaque_base = zub_url::Url::parse("sc:opaque path");
    std::string_view input(reinterpret_cast<const char*>(data), size);
    check_round_trip(input, nullptr);
    check_round_trip(input, &*web_base);
    check_round_trip(input, &*file_base);
    check_round_trip(input, &*opaque_base);
    return 0;
}

// Any address or resource path in fixture mode: mapping never crashes, and
// a web address with a path comes back unchanged from its physical form.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <velto_model/fixtures.hpp>

using namespace velto_model::fixtures;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    static const FixtureUrls urls("zub-resource://fixtures");
    std::string physical = urls.to_physical(text);
    std::string_view rest = text.starts_with("http://") ? text.substr(7)
        : text.starts_with("https://")                  ? text.substr(8)
                                                        : "";
    if (rest.find('/') != std::string_view::npos && urls.to_logical(physical) != text)
        std::abort();
    (void)urls.to_logical(text);
    (void)urls.rewrite_html(text);
    (void)escape_html(text);
    (void)mime_for(text);
    if (auto request = parse_request(text))
        (void)candidate_files(*request);
    return 0;
}

#include <zub_spec/locale_hints.hpp>

#include <algorithm>

#include <zub_base/env.hpp>
#include <zub_base/utf8.hpp>

namespace zub_spec {

namespace {
void add_candidate(std::vector<std::string>& out, std::string_view candidate)
{
    if (auto dot = candidate.find('.'); dot != std::string_view::npos)
        candidate = candidate.substr(0, dot);
    if (candidate.empty())
        return;
    std::string tag(candidate);
    std::replace(tag.begin(), tag.end(), '_', '-');
    if (tag == "C" || tag == "POSIX")
        return;
    if (std::find(out.begin(), out.end(), tag) != out.end())
        return;
    out.push_back(std::move(tag));
}
} // namespace

std::vector<std::string> posix_locale_hints(EnvLookup lookup)
{
    std::vector<std::string> out;
    for (const char* name : { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" }) {
        auto value = lookup(name);
        if (!value || !zub_base::utf8::is_valid(*value))
            continue;
        std::string_view text = *value;
        if (std::string_view(name) != "LANGUAGE") {
            add_candidate(out, text);
            continue;
        }
        std::size_t start = 0;
        for (;;) {
            std::size_t colon = text.find(':', start);
            add_candidate(out, text.substr(start, colon == std::string_view::npos ? colon : colon - start));
            if (colon == std::string_view::npos)
                break;
            start = colon + 1;
        }
    }
    return out;
}

std::vector<std::string> posix_locale_hints()
{
    return posix_locale_hints([](const char* name) { return zub_base::env::get(name); });
}

std::string_view route_of_url(std::string_view url)
{
    auto at = url.find("://");
    return at == std::string_view::npos ? url : url.substr(at + 3);
}

} // namespace zub_spec

#include <zub_spec/window_options.hpp>

#include "detail.hpp"

namespace zub_spec {

std::optional<std::string_view> WindowTabbing::group() const
{
    return std::visit(detail::Overload {
                          [](const Normal&) -> std::optional<std::string_view> { return NORMAL_GROUP; },
                          [](const Group& g) -> std::optional<std::string_view> { return g.id; },
                          [](const Prefer& p) -> std::optional<std::string_view> { return p.id; },
                          [](const Never&) -> std::optional<std::string_view> { return std::nullopt; },
                      },
                      value);
}

WindowOptions&& WindowOptions::with_key(std::string k) &&
{
    key = std::move(k);
    return std::move(*this);
}

WindowOptions&& WindowOptions::with_title(std::string t) &&
{
    title = std::move(t);
    title_provider = nullptr;
    return std::move(*this);
}

WindowOptions&& WindowOptions::with_version(std::string_view v) &&
{
    version = std::string(v);
    return std::move(*this);
}

WindowOptions&& WindowOptions::with_tabbing(WindowTabbing t) &&
{
    tabbing = std::move(t);
    return std::move(*this);
}

bool operator==(const WindowOptions& a, const WindowOptions& b)
{
    // The catalogs are static: the same list is the same catalogs.
    return a.min_size == b.min_size && a.max_size == b.max_size && a.position == b.position
        && a.tabbing == b.tabbing && a.title == b.title && a.name == b.name && a.version == b.version
        && a.frame_name == b.frame_name && a.key == b.key && a.width == b.width && a.height == b.height
        && a.dev_language == b.dev_language && a.catalogs.data() == b.catalogs.data()
        && a.catalogs.size() == b.catalogs.size() && a.title_provider == b.title_provider && a.hidden == b.hidden
        && a.fit_height == b.fit_height && a.shadow == b.shadow && a.resizable == b.resizable
        && a.chrome == b.chrome && a.auxiliary == b.auxiliary && a.backdrop == b.backdrop;
}

} // namespace zub_spec

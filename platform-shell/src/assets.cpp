#include <platform_shell/assets.hpp>

#include <functional>

#include <fmt/format.h>

namespace platform_shell {

namespace {

std::size_t combine(const std::string& name, const Bundle* bundle)
{
    std::size_t h = std::hash<std::string> {}(name);
    return h ^ (std::hash<const Bundle*> {}(bundle) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

std::string unavailable(const std::string& name) { return fmt::format("the asset catalog is not available on this platform: {}", name); }

} // namespace

std::size_t hash_value(const ColorResource& resource) { return combine(resource.name, resource.bundle); }
std::size_t hash_value(const ImageResource& resource) { return combine(resource.name, resource.bundle); }

zub_base::Result<zub_geometry::Color, std::string> color(const ColorResource& resource)
{
    return zub_base::Err { unavailable(resource.name) };
}

zub_base::Result<std::string, std::string> image(const ImageResource& resource)
{
    return zub_base::Err { unavailable(resource.name) };
}

} // namespace platform_shell

#pragma once

// Typed names of the application's asset catalog. This platform has no
// asset catalog: the accessors answer a clear error, and nothing in the
// browser calls them.

#include <cstddef>
#include <string>

#include <zub_base/result.hpp>
#include <zub_geometry/color.hpp>

namespace platform_shell {

// The bundle an asset is looked up in; compared by identity.
struct Bundle {
    std::string path;
};

struct ColorResource {
    std::string name;
    const Bundle* bundle = nullptr;
    friend bool operator==(const ColorResource& a, const ColorResource& b) { return a.name == b.name && a.bundle == b.bundle; }
};

struct ImageResource {
    std::string name;
    const Bundle* bundle = nullptr;
    friend bool operator==(const ImageResource& a, const ImageResource& b) { return a.name == b.name && a.bundle == b.bundle; }
};

std::size_t hash_value(const ColorResource& resource);
std::size_t hash_value(const ImageResource& resource);

zub_base::Result<zub_geometry::Color, std::string> color(const ColorResource& resource);
// The image file of the asset.
zub_base::Result<std::string, std::string> image(const ImageResource& resource);

} // namespace platform_shell

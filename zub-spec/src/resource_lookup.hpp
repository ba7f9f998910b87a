#pragma once

// The lookups with the executable's folder made explicit, so that tests need
// not place folders beside the test executable. None skips every candidate
// relative to it.

#include <filesystem>
#include <optional>
#include <string_view>

#include <zub_spec/resource.hpp>

namespace zub_spec::resource::detail {

using ExeDir = std::optional<std::filesystem::path>;

std::optional<Found> resolve_resource_path(std::string_view name, const ExeDir& exe);
std::optional<Found> resolve_asset_dir(std::string_view name, const ExeDir& exe);
std::optional<Found> resolve_image_file(std::string_view name, const ExeDir& exe);
std::optional<Found> resolve_vector_svg(std::string_view name, const ExeDir& exe);
std::optional<Found> resolve_vector_xaml(std::string_view name, const ExeDir& exe);

} // namespace zub_spec::resource::detail

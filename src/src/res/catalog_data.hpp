#pragma once

// The catalog texts, compiled in from res/*.ftl by the build.

#include <span>

#include <zub_spec/window_options.hpp>

namespace zubapp::res::detail {

std::span<const zub_spec::WindowOptions::Catalog> catalog_data();

} // namespace zubapp::res::detail

#pragma once

// Where the shared conformance data lives: ZUB_TESTDATA (set by CTest) or the
// build's default. Tests skip when the folder is absent.

#include <zub_base/env.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace zub_url::testing {

inline std::optional<std::filesystem::path> testdata_file(const std::string& relative)
{
    std::filesystem::path root;
    if (auto from_env = zub_base::env::get("ZUB_TESTDATA"); from_env && !from_env->empty())
        root = *from_env;
    else
        root = ZUB_TESTDATA_DIR;
    auto path = root / relative;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    return path;
}

} // namespace zub_url::testing

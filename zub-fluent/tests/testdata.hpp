#pragma once

// Where the shared conformance data lives: ZUB_TESTDATA (set by CTest) or the
// build's default. Tests skip when the folder is absent.

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <zub_base/env.hpp>

namespace zub_fluent::testing {

inline std::optional<std::filesystem::path> testdata_dir(const std::string& relative)
{
    std::filesystem::path root;
    if (auto from_env = zub_base::env::get("ZUB_TESTDATA"); from_env && !from_env->empty())
        root = *from_env;
    else
        root = ZUB_TESTDATA_DIR;
    auto path = root / relative;
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec))
        return std::nullopt;
    return path;
}

inline std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace zub_fluent::testing

#pragma once

// Where the shared conformance data lives: ZUB_TESTDATA (set by CTest) or the
// build's default. Tests skip when what they need is absent.

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <zub_base/env.hpp>

namespace zub_base::testing {

inline std::filesystem::path testdata_root()
{
    if (auto from_env = zub_base::env::get("ZUB_TESTDATA"); from_env && !from_env->empty())
        return *from_env;
#ifdef ZUB_TESTDATA_DIR
    return ZUB_TESTDATA_DIR;
#else
    return {};
#endif
}

// The file below the root, when it exists.
inline std::optional<std::filesystem::path> testdata_file(const std::string& relative)
{
    auto path = testdata_root() / relative;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    return path;
}

// The folder below the root, when it exists.
inline std::optional<std::filesystem::path> testdata_dir(const std::string& relative)
{
    auto path = testdata_root() / relative;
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

} // namespace zub_base::testing

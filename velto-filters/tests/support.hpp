#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <zub_base/files.hpp>

#include <velto_filters/engine.hpp>
#include <velto_filters/filter_set.hpp>
#include <velto_filters/request.hpp>

namespace velto_filters::testing {

inline Engine engine_of(std::string_view list, ListFormat format = ListFormat::Standard)
{
    FilterSet set(DebugTexts::Keep);
    set.add_list(list, format);
    return Engine(set);
}

inline Request request(std::string_view url, std::string_view page, std::string_view type)
{
    auto made = Request::make(url, page, type);
    if (!made)
        ADD_FAILURE() << "could not make a request for " << url << ": " << message(made.error());
    return std::move(made).value();
}

// The shared conformance data, or none (the test then skips).
inline std::optional<std::filesystem::path> testdata_dir()
{
    std::filesystem::path dir;
    if (const char* env = std::getenv("ZUB_TESTDATA"); env && *env)
        dir = env;
#ifdef ZUB_TESTDATA_DIR
    else
        dir = ZUB_TESTDATA_DIR;
#endif
    if (dir.empty() || !std::filesystem::is_directory(dir))
        return std::nullopt;
    return dir;
}

inline std::optional<std::string> testdata_file(std::string_view relative)
{
    auto dir = testdata_dir();
    if (!dir)
        return std::nullopt;
    auto bytes = zub_base::read_file(*dir / relative);
    if (!bytes || !bytes.value())
        return std::nullopt;
    return *bytes.value();
}

} // namespace velto_filters::testing

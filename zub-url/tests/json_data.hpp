#pragma once

// Reads the shared conformance JSON. The files escape lone UTF-16
// surrogates, which a URL string cannot hold: as the URL API's callers
// would, they are read as U+FFFD.

#include <zub_base/testing/testdata.hpp>

#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace zub_url::testing {

inline std::string replace_lone_surrogates(const std::string& text)
{
    auto unit_at = [&](std::size_t i) -> int {
        if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u')
            return -1;
        return std::stoi(text.substr(i + 2, 4), nullptr, 16);
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out.push_back(text[i]);
            continue;
        }
        if (text[i + 1] != 'u') {
            out.append(text, i, 2);
            ++i;
            continue;
        }
        int unit = unit_at(i);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            int next = unit_at(i + 6);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                out.append(text, i, 12);
                i += 11;
                continue;
            }
            out.append("\\uFFFD");
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            out.append("\\uFFFD");
        } else {
            out.append(text, i, 6);
        }
        i += 5;
    }
    return out;
}

inline std::optional<nlohmann::json> load_json(const std::string& relative)
{
    auto path = zub_base::testing::testdata_file(relative);
    if (!path)
        return std::nullopt;
    std::ifstream in(*path);
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(replace_lone_surrogates(text.str()));
}

} // namespace zub_url::testing

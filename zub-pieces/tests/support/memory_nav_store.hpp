#pragma once

// A navigation store in memory, for tests that restore and save positions.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <zub_core/nav/requests.hpp>

namespace pieces_support {

class MemoryNavStore final : public zub_core::nav::NavStore {
public:
    std::optional<std::string> load(std::string_view key) override
    {
        auto it = values.find(std::string(key));
        if (it == values.end())
            return std::nullopt;
        return it->second;
    }
    void save(std::string_view key, std::string_view value) override { values[std::string(key)] = value; }

    std::map<std::string, std::string> values;
};

} // namespace pieces_support

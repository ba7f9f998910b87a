#include <zub_piece_settings/rows.hpp>

#include "ids.hpp"

namespace zub_piece_settings::rows {

ElementId pref_id(std::string_view key) { return ZUB_ELEMENT_ID_KEYED("pref", key); }

std::vector<std::pair<std::string, Resolved>> choice_text(std::vector<std::pair<std::string, TextSource>> options)
{
    std::vector<std::pair<std::string, Resolved>> out;
    out.reserve(options.size());
    for (auto& [value, text] : options)
        out.emplace_back(std::move(value), Resolved { std::move(text) });
    return out;
}

} // namespace zub_piece_settings::rows

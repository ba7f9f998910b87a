#include <zub_pieces/nav/sidebar_row.hpp>

#include <utility>

namespace zub_pieces::nav {

std::vector<SidebarRow> sidebar_rows(NavRows columns)
{
    std::vector<SidebarRow> rows;
    rows.reserve(columns.size() * 2);
    std::optional<std::string> header;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns.section_titles[i]) {
            SidebarRow opening;
            opening.id = "header:" + columns.section_keys[i].value_or(columns.keys[i]);
            opening.title = *columns.section_titles[i];
            opening.section_key = columns.section_keys[i];
            header = opening.id;
            rows.push_back(std::move(opening));
        }
        SidebarRow item;
        item.id = "item:" + columns.keys[i];
        item.section = header;
        item.key = std::move(columns.keys[i]);
        item.title = std::move(columns.titles[i]);
        item.icon = std::move(columns.icons[i]);
        item.icon_tint = columns.icon_tints[i];
        item.caption = std::move(columns.captions[i]);
        item.second_icon = std::move(columns.second_icons[i]);
        item.second_tint = columns.second_tints[i];
        item.menu = std::move(columns.menus[i]);
        rows.push_back(std::move(item));
    }
    return rows;
}

} // namespace zub_pieces::nav

#include <zub_pieces/structure/list.hpp>

#include <cmath>

namespace zub_pieces::structure::detail {

std::optional<std::size_t> first_visible_row(const zub_spec::events::Custom& report)
{
    std::string_view key = report.name.empty() ? std::string_view(report.text) : report.name;
    if (key != zub_spec::events::LIST_FIRST_VISIBLE)
        return std::nullopt;
    if (!std::isfinite(report.number) || report.number < 0)
        return std::nullopt;
    // Truncates toward zero; 2^64 and above give the largest index.
    return zub_base::saturating_cast<std::size_t>(report.number);
}

zub_spec::props::ListProps list_props(const RowHeight& height, bool activatable, bool selectable, bool multi_select,
                                      bool reorderable, bool sectioned, std::optional<bool> separators)
{
    zub_spec::props::ListProps props;
    props.row_height = height.fixed;
    props.activate_on_double_click = activatable;
    props.selectable = selectable;
    props.multiple = multi_select;
    props.reorderable = reorderable;
    props.section_headers = sectioned;
    props.separators = separators.value_or(false) ? 1 : 0;
    return props;
}

} // namespace zub_pieces::structure::detail

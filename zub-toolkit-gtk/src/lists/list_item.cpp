// The standard list row: an icon, the title over its subtitle, a trailing
// detail and a checkmark, in a horizontal box. The title and subtitle give
// way first when the row is narrow; the detail and the checkmark keep their
// size. Every patch changes the stored properties and dresses the row again.

#include "lists/lists.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include <zub_base/g_object.hpp>
#include <zub_spec/props.hpp>

namespace zub_toolkit_gtk::lists {

using namespace detail;
namespace props = zub_spec::props;

namespace {

constexpr const char* ITEM_KEY = "zub-list-item";
constexpr int ICON_SIZE = 16;

GtkWidget* row_label(bool secondary)
{
    GtkWidget* label = gtk_label_new("");
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    if (secondary)
        gtk_widget_add_css_class(label, "dim-label");
    return label;
}

props::ListItemProps* props_of(GtkWidget* row)
{
    return row ? static_cast<props::ListItemProps*>(g_object_get_data(G_OBJECT(row), ITEM_KEY)) : nullptr;
}

// The four parts in order, or none when the row is not this structure.
struct Parts {
    GtkWidget* icon;
    GtkWidget* title;
    GtkWidget* subtitle;
    GtkWidget* detail;
    GtkWidget* check;
};

std::optional<Parts> parts_of(GtkWidget* row)
{
    if (!row || !GTK_IS_BOX(row))
        return std::nullopt;
    GtkWidget* icon = gtk_widget_get_first_child(row);
    GtkWidget* texts = icon ? gtk_widget_get_next_sibling(icon) : nullptr;
    GtkWidget* detail = texts ? gtk_widget_get_next_sibling(texts) : nullptr;
    GtkWidget* check = detail ? gtk_widget_get_next_sibling(detail) : nullptr;
    if (!check || !GTK_IS_IMAGE(icon) || !GTK_IS_BOX(texts) || !GTK_IS_LABEL(detail) || !GTK_IS_IMAGE(check))
        return std::nullopt;
    GtkWidget* title = gtk_widget_get_first_child(texts);
    GtkWidget* subtitle = title ? gtk_widget_get_next_sibling(title) : nullptr;
    if (!subtitle || gtk_widget_get_next_sibling(subtitle) || !GTK_IS_LABEL(title) || !GTK_IS_LABEL(subtitle))
        return std::nullopt;
    return Parts { icon, title, subtitle, detail, check };
}

std::string css_color(zub_geometry::Color c)
{
    auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return fmt::format("rgba({},{},{},{})", byte(c.r), byte(c.g), byte(c.b), std::clamp(c.a, 0.0, 1.0));
}

std::string accessible_label(const props::ListItemProps& p)
{
    std::string out;
    for (const std::string* text : { &p.title, &p.subtitle, &p.detail }) {
        if (text->empty())
            continue;
        if (!out.empty())
            out += ", ";
        out += *text;
    }
    return out;
}

void dress(GtkWidget* row, const props::ListItemProps& p)
{
    auto parts = parts_of(row);
    if (!parts)
        return;
    auto icon = zub_base::adopt_object(p.image ? icon_paintable(*p.image, ICON_SIZE) : nullptr);
    gtk_image_set_from_paintable(GTK_IMAGE(parts->icon), icon.get());
    gtk_widget_set_visible(parts->icon, icon ? TRUE : FALSE);
    set_css(parts->icon, p.tint ? "image { color: " + css_color(*p.tint) + "; }" : std::string());
    gtk_label_set_text(GTK_LABEL(parts->title), p.title.c_str());
    gtk_label_set_text(GTK_LABEL(parts->subtitle), p.subtitle.c_str());
    gtk_widget_set_visible(parts->subtitle, !p.subtitle.empty());
    gtk_label_set_text(GTK_LABEL(parts->detail), p.detail.c_str());
    gtk_widget_set_visible(parts->detail, !p.detail.empty());
    gtk_widget_set_visible(parts->check, p.selected);
    std::string label = accessible_label(p);
    gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    gtk_accessible_update_state(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_STATE_SELECTED, p.selected ? TRUE : FALSE, -1);
}

} // namespace

GtkWidget* make_list_item(const std::any& record)
{
    props::ListItemProps p;
    if (auto* given = std::any_cast<props::ListItemProps>(&record))
        p = *given;
    GtkWidget* row = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_HORIZONTAL, "spacing", 6,
                                             "accessible-role", GTK_ACCESSIBLE_ROLE_ROW, nullptr));
    gtk_widget_set_margin_top(row, 4);
    gtk_widget_set_margin_bottom(row, 4);

    GtkWidget* icon = gtk_image_new();
    gtk_image_set_pixel_size(GTK_IMAGE(icon), ICON_SIZE);
    gtk_widget_set_size_request(icon, ICON_SIZE, ICON_SIZE);
    gtk_widget_set_valign(icon, GTK_ALIGN_CENTER);

    GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 1);
    gtk_widget_set_hexpand(texts, TRUE);
    gtk_widget_set_valign(texts, GTK_ALIGN_CENTER);
    GtkWidget* title = row_label(false);
    GtkWidget* subtitle = row_label(true);
    gtk_widget_add_css_class(subtitle, "caption");
    gtk_box_append(GTK_BOX(texts), title);
    gtk_box_append(GTK_BOX(texts), subtitle);

    GtkWidget* detail = row_label(true);
    gtk_label_set_ellipsize(GTK_LABEL(detail), PANGO_ELLIPSIZE_NONE);
    gtk_widget_set_valign(detail, GTK_ALIGN_CENTER);

    GtkWidget* check = gtk_image_new_from_icon_name("object-select-symbolic");
    gtk_widget_add_css_class(check, "accent");
    gtk_widget_set_valign(check, GTK_ALIGN_CENTER);

    for (GtkWidget* part : { icon, texts, detail, check })
        gtk_box_append(GTK_BOX(row), part);
    auto* stored = new props::ListItemProps(p);
    g_object_set_data_full(G_OBJECT(row), ITEM_KEY, stored,
                           [](gpointer d) { delete static_cast<props::ListItemProps*>(d); });
    dress(row, *stored);
    return row;
}

void list_item_update(GtkWidget* row, const std::any& patch)
{
    props::ListItemProps* stored = props_of(row);
    auto* p = std::any_cast<props::ListItemPatch>(&patch);
    if (!stored || !p)
        return;
    p->apply_to(*stored);
    dress(row, *stored);
}

std::optional<ListItemLook> list_item_look(GtkWidget* row)
{
    auto parts = parts_of(row);
    if (!parts)
        return std::nullopt;
    ListItemLook out;
    out.icon_shown = gtk_widget_get_visible(parts->icon);
    out.title = gtk_label_get_text(GTK_LABEL(parts->title));
    if (gtk_widget_get_visible(parts->subtitle))
        out.subtitle = gtk_label_get_text(GTK_LABEL(parts->subtitle));
    if (gtk_widget_get_visible(parts->detail))
        out.detail = gtk_label_get_text(GTK_LABEL(parts->detail));
    out.checked = gtk_widget_get_visible(parts->check);
    if (auto* p = props_of(row))
        out.a11y_label = accessible_label(*p);
    return out;
}

} // namespace zub_toolkit_gtk::lists

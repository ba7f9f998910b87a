// Suggestion rows: a label per text, taken back from the row when chosen.

#include "suggestions.hpp"
#include "internal.hpp"

namespace zub_toolkit_gtk::detail {

GtkWidget* suggestion_list_new(GtkWidget* owner, const char* name, SuggestionChosen chosen)
{
    GtkWidget* list = gtk_list_box_new();
    gtk_widget_set_name(list, name);
    gtk_widget_add_css_class(list, "boxed-list");
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
    gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(list), TRUE);
    connect<void(GtkListBox*, GtkListBoxRow*)>(owner, list, "row-activated",
                                                [chosen = std::move(chosen)](GtkListBox*, GtkListBoxRow* row) mutable {
                                                    chosen(suggestion_text(row));
                                                });
    gtk_widget_set_visible(list, FALSE);
    return list;
}

void set_suggestion_rows(GtkWidget* list, const std::vector<std::string>& texts)
{
    GtkListBox* box = GTK_LIST_BOX(list);
    while (GtkListBoxRow* row = gtk_list_box_get_row_at_index(box, 0))
        gtk_list_box_remove(box, GTK_WIDGET(row));
    for (const std::string& text : texts) {
        GtkWidget* label = gtk_label_new(text.c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
        gtk_widget_set_margin_start(label, 8);
        gtk_widget_set_margin_end(label, 8);
        gtk_widget_set_margin_top(label, 4);
        gtk_widget_set_margin_bottom(label, 4);
        gtk_list_box_append(box, label);
    }
    gtk_widget_set_visible(list, !texts.empty());
}

std::string suggestion_text(GtkListBoxRow* row)
{
    GtkWidget* label = row ? gtk_list_box_row_get_child(row) : nullptr;
    return label && GTK_IS_LABEL(label) ? gtk_label_get_text(GTK_LABEL(label)) : std::string {};
}

} // namespace zub_toolkit_gtk::detail

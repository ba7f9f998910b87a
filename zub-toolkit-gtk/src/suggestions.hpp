#pragma once

// The rows of suggestions under a search field, wherever the field sits: one
// label per text in a GtkListBox, and back from a chosen row to its text.

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include <zub_base/unique_function.hpp>

namespace zub_toolkit_gtk::detail {

using SuggestionChosen = zub_base::UniqueFunction<void(const std::string& text)>;

// An empty list named `name`; a row activated (a single click will do) hands
// its text to `chosen`. The handler counts as `owner`'s.
GtkWidget* suggestion_list_new(GtkWidget* owner, const char* name, SuggestionChosen chosen);
// Replaces the rows with one per text, in order; the list shows only while it has rows.
void set_suggestion_rows(GtkWidget* list, const std::vector<std::string>& texts);
// The text a row of such a list shows; empty for any other row.
std::string suggestion_text(GtkListBoxRow* row);

} // namespace zub_toolkit_gtk::detail

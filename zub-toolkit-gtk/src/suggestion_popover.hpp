#pragma once

// The suggestions popover of a search field in the header bar.

#include "suggestions.hpp"

namespace zub_toolkit_gtk::detail {

// Gives the entry its suggestions popover, shown under it while it has focus
// and there is something to suggest; `choose` gets the chosen row's text.
void attach_suggestions(GtkWidget* entry, GtkWindow* window, const std::vector<std::string>& texts,
                        SuggestionChosen choose);
// Replaces the suggestions of an entry that has the popover.
void set_popover_suggestions(GtkWidget* entry, const std::vector<std::string>& texts);
// Hides the popover until the person types again, as after a choice.
void put_suggestions_away(GtkWidget* entry);

} // namespace zub_toolkit_gtk::detail

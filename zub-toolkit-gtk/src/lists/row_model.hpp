#pragma once

// The GListModel behind a native list: one placeholder object per display
// row, made when GTK first asks for it. GTK keeps a row widget across a
// change only for the identical object, so a permutation keeps the objects
// (and the widgets showing them) while a reset gives every row a new one,
// which makes GTK bind every shown row again.

#include <gtk/gtk.h>

#include <cstddef>
#include <vector>

namespace zub_toolkit_gtk::lists {

GListModel* row_model_new();
std::size_t row_model_count(GListModel* model);
// Every row gets a new object; the count becomes `count`.
void row_model_reset(GListModel* model, std::size_t count);
// Row j of the result is old row order[j]; order is a permutation.
void row_model_permute(GListModel* model, const std::vector<std::size_t>& order);
void row_model_insert(GListModel* model, std::size_t index);
void row_model_remove(GListModel* model, std::size_t index);
void row_model_move(GListModel* model, std::size_t from, std::size_t to);

} // namespace zub_toolkit_gtk::lists

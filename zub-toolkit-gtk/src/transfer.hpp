#pragma once

// Drag and drop. A source view starts a native drag once a press has moved
// 4 points; the drag carries the whole offer encoded under the private type,
// and the first item's forms under their own types for other programs. A
// drop target reads the private offer when there is one, else builds an
// offer from the ordinary types it accepts.

#include <cstdint>
#include <string_view>
#include <vector>

#include <zub_spec/transfer.hpp>

#include "internal.hpp"

namespace zub_toolkit_gtk {

// How far a press moves before it becomes a drag, in points.
inline constexpr double DRAG_THRESHOLD = 4;

// What a drag of the offer puts on the platform's drag: the encoded offer
// under the private type, then the first item's forms (a uri-list as its
// first real URI). Null when the offer cannot be encoded.
GdkContentProvider* offer_content(const zub_spec::transfer::Offer& offer);

// The offer items that ordinary drop data of a type gives: each file URI of
// a uri-list is an item of its own ("URI\r\n"), any other type one item.
// None when the data breaks the item or byte limits.
std::optional<std::vector<zub_spec::transfer::Item>> items_from(std::string_view mime,
                                                                std::span<const std::uint8_t> data);

// A node's view was replaced: its drag source and drop target go to the new
// view, and the old one stops being either.
void moved(GtkWidget* old_view, GtkWidget* new_view);

} // namespace zub_toolkit_gtk

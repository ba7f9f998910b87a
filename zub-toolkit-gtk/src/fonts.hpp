#pragma once

// The rules the font list applies to what Pango reports.

#include <string_view>

#include <zub_spec/font.hpp>

namespace zub_toolkit_gtk {

// Names beginning with "." are the system's own hidden families.
bool hidden_family(std::string_view name);
// A face from Pango's weight (100 … 1000) and style; a face without a name
// gets the synthesized one ("Bold Italic").
zub_spec::FontFace face_of(const char* name, int pango_weight, bool italic);

} // namespace zub_toolkit_gtk

#pragma once

// Pieces the library's panes and pages share.

#include <string>

#include <zub_core/build/build.hpp>
#include <zub_core/element_id/element_id.hpp>
#include <zub_localization_ui/localized_text.hpp>
#include <zub_reactive/signal.hpp>

namespace zubapp::library::detail {

// The text a pane shows while it lists nothing: "no_matches" while the
// search holds more than white space, else the pane's own text.
zub_core::build::AnyPiece empty_state(zub_reactive::Signal<std::string> search, zub_localization_ui::LocalizedText when_empty,
                                      zub_core::element_id::ElementId id);

// The piece on a view of its own (a clear background), so that what names
// it, taps it or gives it a menu reaches a native view.
zub_core::build::AnyPiece with_view(zub_core::build::AnyPiece piece);

} // namespace zubapp::library::detail

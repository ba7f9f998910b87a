#pragma once

// The text a library pane shows while it lists nothing: "no_matches" while
// the search holds more than white space, else the pane's own text.

#include <string>

#include <zub_core/build/build.hpp>
#include <zub_core/element_id/element_id.hpp>
#include <zub_localization_ui/localized_text.hpp>
#include <zub_reactive/signal.hpp>

namespace zubapp::library::detail {

zub_core::build::AnyPiece empty_state(zub_reactive::Signal<std::string> search, zub_localization_ui::LocalizedText when_empty,
                                      zub_core::element_id::ElementId id);

} // namespace zubapp::library::detail

#pragma once

// The filter-lists page of the settings: the level and status line, update
// and reload, the preset menu, a switch per list, the added lists with the
// form that adds one, and the two policies. It keeps no state of its own:
// every control reads the blocking preferences or the blocker. Main thread.

#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_localization_ui/localized_text.hpp>
#include <zub_pieces/sources/sources.hpp>
#include <zub_reactive/signal.hpp>
#include <zubapp/adblock.hpp>

namespace zubapp::adblock {

zub_core::build::AnyPiece filter_lists_page();
// The status line, recomputed when the blocker or an apply reports a change.
zub_pieces::sources::TextSource status_text();
// An apply is in progress.
bool applying();
zub_core::build::AnyPiece policy_row(zub_localization_ui::LocalizedText title, zub_localization_ui::LocalizedText caption,
                                     zub_base::SharedFunction<bool()> read, zub_base::SharedFunction<void(bool)> write);

// One list: title, detail line, a remove button when `removable`, its switch.
zub_core::build::AnyPiece list_row(velto_adblock::Source source, bool removable);
// Purpose · host · download state, as the blocker knows it now.
std::string list_detail(const velto_adblock::Source& source);
// A switch's signal that follows `read` and calls `write` only for the user's changes.
zub_reactive::Signal<bool> synced_toggle(zub_base::SharedFunction<bool()> read, zub_base::SharedFunction<void(bool)> write);
// The address field with its add button, and the status label below them.
zub_core::build::AnyPiece add_list_form();
// Tracked.
AddState add_state();

} // namespace zubapp::adblock

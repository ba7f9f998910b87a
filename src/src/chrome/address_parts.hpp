#pragma once

// What the desktop capsule and the compact pill share: the rule for the lock
// and the clear, reload or stop button at the field's end.

#include <zub_core/build/build.hpp>
#include <zub_spec/props.hpp>
#include <zubapp/browser.hpp>

namespace zubapp::chrome::detail {

// Borderless; with an icon-only button the title is the tooltip and the label.
inline const zub_spec::props::ButtonStyleSpec BORDERLESS { zub_spec::props::ButtonStyleSpec::Kind::Borderless, {} };

// Tracked: the current tab shows a page whose address counts as secure.
bool secure_page(const browser::Browser& browser);
// The clear button while editing with text, else the reload or stop button
// with a page, else nothing; rebuilt only when one of the four flags flips.
zub_core::build::AnyPiece trailing_control(const browser::Browser& browser);

} // namespace zubapp::chrome::detail

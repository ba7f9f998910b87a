#pragma once

// The master-detail gate: where a list and the detail of its chosen item
// cannot stand side by side, the list is a page and the detail is pushed over
// it as one more navigation level, titled and popped with the host's bar and
// back button. Merged, the list is built in place inside the enclosing host
// and the detail pushed onto that host; nested, the gate builds a stack node
// of its own with the list as its root page (for hosts whose every page stays
// built and that cannot push levels of their own).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_pieces/nav/host.hpp>
#include <zub_pieces/nav/items.hpp>
#include <zub_pieces/sources/sources.hpp>
#include <zub_pieces/toolbar/toolbar.hpp>
#include <zub_reactive/binding.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_pieces::nav {

struct GatedDetail {
    explicit GatedDetail(zub_reactive::AnyBinding<bool> shown_flag) : shown(std::move(shown_flag)) {}

    // The destination's own title.
    std::string title;
    // Contributed to the list page of the nested form.
    std::vector<toolbar::ToolbarSource> toolbar;
    // The destination whose page the detail level shows.
    std::string key;
    std::optional<sources::TextSource> list_title;
    std::optional<sources::TextSource> detail_title;
    // True while the detail level is shown; the gate clears it on back.
    zub_reactive::AnyBinding<bool> shown;
    zub_base::SharedFunction<AnyPiece()> list;
    // Builds the detail page and tells whether it is immersive.
    std::shared_ptr<SelItems> items;
    // The merged form's host.
    NavHostCx host;

    // The title kept on the host's topmost entry: the detail's while it is
    // shown and has one, else the list's, else the destination's.
    std::string current_title() const;
};

// The nested form where the presentation keeps every page built and the
// window is compact or of unknown size; the merged form otherwise. Switching
// disposes the form built before, which pops its detail.
AnyPiece gated_detail_piece(GatedDetail gate, zub_reactive::Signal<NavPresentation> presentation, RNode window);
AnyPiece gated_detail_merged(GatedDetail gate);
AnyPiece gated_detail_nested(GatedDetail gate);

// Pushes and pops the detail level on `host` as `shown` says, keeps the
// gate's title on the host's topmost entry and registers the level for
// routing and back, all for the length of the current scope.
void wire_gated_detail(const GatedDetail& gate, NavHostCx host);

} // namespace zub_pieces::nav

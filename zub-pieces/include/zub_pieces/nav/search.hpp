#pragma once

// A page's search field: a query bound two-way to the application's state,
// with a placeholder, optional scopes and suggestions and a submit callback.
// Where the toolkit has a search field in the window's toolbar the field is
// the toolbar item "zub::search"; otherwise the page's navigation node hosts
// it and is registered as the window's search host. The field follows the
// application for as long as the reactive scope it was installed in lives.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_core/toolbar/page_context.hpp>
#include <zub_core/tree/node_key.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_pieces/sources/sources.hpp>
#include <zub_reactive/binding.hpp>
#include <zub_spec/caps.hpp>
#include <zub_spec/props.hpp>

namespace zub_pieces::nav {

using zub_core::tree::RNode;
using zub_spec::props::SearchPlacement;

struct SearchSpec {
    explicit SearchSpec(zub_reactive::AnyBinding<std::string> query) : text(std::move(query)) {}

    std::vector<sources::TextSource> scopes; // titles, in order
    std::optional<sources::TextSource> placeholder;
    // The field writes it as the user edits and follows it when the application changes it.
    zub_reactive::AnyBinding<std::string> text;
    std::optional<zub_reactive::AnyBinding<std::size_t>> scope; // the selected scope
    // Empty: no suggestions. It may read signals.
    zub_base::SharedFunction<std::vector<std::string>(const std::string&)> suggestions;
    zub_base::SharedFunction<void(const std::string&)> on_submit; // empty: submitting does nothing
    // Handed on unchanged to the field's description.
    bool first_flag = false;
    bool second_flag = false;
    SearchPlacement placement = SearchPlacement::Automatic;

    // The toolkit's answer for a capability, asked through the installed tree.
    static zub_spec::Support resolve(zub_spec::Cap cap);
    // Where the field goes: the toolbar when the toolkit has a search field
    // there (automatic asks for the toolbar first), otherwise the node.
    static SearchPlacement resolve_placement(SearchPlacement wanted);
    // The field's description now, read without tracking.
    static zub_spec::props::SearchProps lower(const SearchSpec& spec);
    // The selector's own field, against its node and chrome, described by
    // `lowered` (what `lower` gave while the node was described). Everything
    // it registers goes with the current scope; answers the last reaction made.
    static zub_reactive::NodeKey install(const SearchSpec& spec, RNode node, zub_core::toolbar::Chrome chrome,
                                         const zub_spec::props::SearchProps& lowered);
};

// The field of the page being built: always a toolbar item of the page's
// chrome, behind the page's gate and in its column, and shown only while
// `shown` holds (always without one). Scopes and flags are not used here.
void install_page_search(std::optional<canvas::Reactive<bool>> shown, SearchSpec spec);

} // namespace zub_pieces::nav

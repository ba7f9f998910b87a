#pragma once

// The shared state of one built selector and the page-host operations its
// reactions, handlers and sidebars call. Internal to the package: the
// sidebars build their row lists over it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <zub_pieces/nav/host.hpp>
#include <zub_pieces/nav/selector.hpp>
#include <zub_reactive/scope.hpp>

namespace zub_pieces::nav::detail {

struct ResidentPage {
    std::string key;
    zub_reactive::Scope scope;
    RNode node;
};

// What the native sidebar last received.
struct ShownRows {
    std::vector<std::string> keys;
    NavRows rows;
};

struct SelectorCore {
    SelectorCore(NavOptions opts, SelectionPort port) : options(std::move(opts)), selection(std::move(port)) {}

    NavOptions options;
    SelectionPort selection;
    std::shared_ptr<SelItems> items;
    zub_reactive::Scope owner;
    RNode window;
    NavAnswers answers;
    NavStyle style = NavStyle::Sidebar;

    RNode node;
    NavHostCx host;
    std::optional<RNode> sidebar_page;
    std::shared_ptr<std::uint8_t> presentation_cell = std::make_shared<std::uint8_t>(0);
    std::optional<zub_reactive::Signal<NavPresentation>> presentation_signal;
    std::optional<zub_reactive::Signal<std::uint64_t>> rows_revision;
    std::optional<RNode> sidebar_node;

    std::vector<std::string> keys;
    std::vector<std::string> titles;
    std::optional<std::string> current_key;
    std::vector<ResidentPage> resident;
    std::optional<ShownRows> shown_rows;

    NavPresentation presentation() const { return static_cast<NavPresentation>(*presentation_cell); }
    std::optional<std::size_t> index_of(std::string_view key) const;

    void show_page(const std::string& key);
    void show_all_pages();
    void apply_presentation(NavPresentation next);
    // The apply half of the rows reaction.
    void apply_rows(const NavRows& rows);
    void select_sidebar_row(std::optional<std::size_t> index);
    // A row of the sidebar was chosen.
    void choose_row(std::size_t index);
    void on_back(bool flag);

private:
    void patch(zub_spec::props::NavPatch patch);
    void relayout();
    void evict(const ResidentPage& page);
    void release_last();
    enum class Show : std::uint8_t { Select, BuildOnly };
    // Builds the page of keys[i] under the nav node; answers its resident index.
    std::size_t build_page(std::size_t i, const std::string& key, Show show);
};

// A gate open exactly while the destination with this key is selected.
PageGate destination_gate(std::string key, SelectionPort selection);

// The native row list "zub.nav_menu" over the selector's rows.
RNode build_row_list(const std::shared_ptr<SelectorCore>& core, const NavRows& rows, BuildCx& cx);
// The row list's record for rows, with `selected` found among the key texts.
zub_spec::props::NavMenuProps row_list_props(const NavRows& rows, std::optional<std::size_t> selected);

} // namespace zub_pieces::nav::detail

#pragma once

// The shared state of one built selector and the page-host operations its
// reactions, handlers and sidebars call. Internal to the package: the
// sidebars build their row lists over it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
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
    // Each key's index in keys: a selector of many destinations (a window's
    // tabs) looks its keys up instead of searching them.
    std::unordered_map<std::string, std::size_t> places;
    std::vector<std::string> titles;
    std::optional<std::string> current_key;
    std::vector<ResidentPage> resident;
    std::optional<ShownRows> shown_rows;

    // The content list: a column of its own where the toolkit has one and the
    // presentation is not tabs; composed when the toolkit only emulates it.
    bool content_mode = false;
    bool composed_content = false;
    std::shared_ptr<std::optional<RNode>> content_page = std::make_shared<std::optional<RNode>>();
    // Whether the selected destination shows the content list: read by the layout.
    std::shared_ptr<bool> content_shown = std::make_shared<bool>(true);
    std::optional<zub_reactive::Signal<bool>> content_shown_signal;
    // The flag last sent to the node.
    bool column = true;
    // The composed content list's level stands pushed over the sidebar.
    bool detail_pushed = false;
    // Whether the selector votes in its host for an open nested detail.
    bool vote = false;
    // Set while every page is being built: they are laid out together after.
    bool building_all = false;
    // Builds every page where the content list has no column of its own.
    zub_base::SharedFunction<AnyPiece(std::string_view key)> page_builder;
    // The selector's toolbar sources, for the list pages of nested details.
    std::vector<toolbar::ToolbarSource> toolbar;

    NavPresentation presentation() const { return static_cast<NavPresentation>(*presentation_cell); }
    std::optional<std::size_t> index_of(std::string_view key) const;
    void set_keys(std::vector<std::string> next);
    // Whether the destination's page waits until it is first shown.
    bool waits(std::string_view key) const;

    void show_page(const std::string& key);
    void show_all_pages();
    void apply_presentation(NavPresentation next);
    // The apply half of the rows reaction.
    void apply_rows(const NavRows& rows);
    void select_sidebar_row(std::optional<std::size_t> index);
    // A row of the sidebar was chosen.
    void choose_row(std::size_t index);
    void on_back(bool flag);
    // The detail binding changed.
    void follow_detail(bool shown);
    // Back at the selector's route level.
    bool route_back();
    // Whether the destination shows the content list.
    bool uses_content_list(std::string_view key) const;
    // The content-list column follows the destination about to be shown.
    void column_for(std::string_view key);

private:
    void patch(zub_spec::props::NavPatch patch);
    void relayout();
    void evict(const ResidentPage& page);
    void release_last();
    void set_detail_pushed(bool pushed);
    void pop_back_listener();
    void push_clear_selection();
    bool stacked() const;
    void composed_stack();
    void composed_side_by_side();
    enum class Show : std::uint8_t { Select, BuildOnly };
    // Builds the page of keys[i] under the nav node; answers its resident index.
    std::size_t build_page(std::size_t i, const std::string& key, Show show, bool detail_open = false);
};

// A gate open exactly while the destination with this key is selected.
PageGate destination_gate(std::string key, SelectionPort selection);

// The native row list "zub.nav_menu" over the selector's rows.
RNode build_row_list(const std::shared_ptr<SelectorCore>& core, const NavRows& rows, BuildCx& cx);
// The row list's record for rows, with `selected` found among the key texts.
// With drag rules, each row's movable and sorted flags come from its drag class.
zub_spec::props::NavMenuProps row_list_props(const NavRows& rows, std::optional<std::size_t> selected,
                                             const std::optional<SidebarDrag>& drag = std::nullopt);

} // namespace zub_pieces::nav::detail

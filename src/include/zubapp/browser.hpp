#pragma once

// The model of one browser window: its tabs in order and the selected one,
// the tabs opened but not built yet (plain records: a restored tab stays one
// until it is first shown), the built tabs, the recently closed
// tabs, the window-level flags the chrome shows, and the address-field
// controller. A Browser is a plain value of reactive handles owned by the
// window's scope; copies share the same state. Main thread only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <velto_model/address.hpp>
#include <velto_model/complete.hpp>
#include <velto_model/privacy.hpp>
#include <velto_model/tabs.hpp>
#include <zub_base/shared_function.hpp>
#include <zub_core/ambient/ambient.hpp>
#include <zub_core/build/build.hpp>
#include <zub_piece_webview/browsing.hpp>
#include <zub_pieces/tabs/tab_set.hpp>
#include <zubapp/library.hpp>
#include <zubapp/tab.hpp>

namespace zubapp::chrome {

// The route of the sign-in cover: there is only the one page.
struct SignIn {
    bool operator==(const SignIn&) const = default;
};

} // namespace zubapp::chrome

namespace zubapp::browser {

using velto_model::complete::Candidate;
using velto_model::complete::Inline;
using velto_model::complete::Row;
using zub_piece_webview::browsing::AuthRequest;
using zub_piece_webview::browsing::LoadError;

class Browser;

// What `open` and `open_titled` do with the tab they open: whether it becomes
// the selected one, keeps its website data apart, or waits to load until shown.
using Selection = zub_pieces::tabs::Selection;
using Privacy = velto_model::Privacy;
enum class Loading : bool { Now, WhenShown };

// A tab that was opened but whose signals do not exist yet.
struct Seed {
    std::optional<TabKey> opener {};
    // Empty means the start page.
    std::string url {};
    std::string title {};
    bool is_private = false;
    // Not loaded until the tab is selected.
    bool lazy = false;
    bool operator==(const Seed&) const = default;
};

// The controller of a window's address field: its editing state and every
// reaction of the field. Its signals live in the window's scope.
class Omnibox {
public:
    static Omnibox create();

    Signal<std::string> text;
    Signal<bool> editing;
    Signal<std::string> typed;
    Signal<std::optional<Inline>> inline_completion;
    Signal<std::vector<Row>> rows;
    Signal<std::optional<std::size_t>> highlighted;
    Signal<std::shared_ptr<const std::vector<Candidate>>> candidates;
    Signal<std::vector<std::string>> remote;
    Signal<std::uint64_t> generation;
    Signal<std::pair<std::size_t, std::size_t>> selection;
    Trigger select_now;
    // Editing ended by going somewhere: the current tab's page takes the keyboard focus.
    Signal<bool> page_focus;

    void begin_editing(const Browser& browser) const;
    void edited(const Browser& browser, std::string text) const;
    // Down (true) or Up; false when there are no rows and the key is not handled.
    bool arrow(bool down) const;
    void escape(const Browser& browser) const;
    void end_editing(const Browser& browser) const;
    void submit(const Browser& browser) const;
    void choose(const Browser& browser, Row row) const;
    void select(std::size_t start, std::size_t end) const;
    // Tracked: what the field shows at rest.
    std::string resting_text(const Browser& browser) const;
    // Untracked: what the field starts editing with.
    std::string editing_text(const Browser& browser) const;
    // Tracked: editing with rows to show.
    bool showing() const;
    void recompute(const Browser& browser) const;
    // Ends editing and hands the keyboard focus to the page.
    void leave_for_page(const Browser& browser) const;
    // Starts the library read and the debounced suggestion fetch for `typed_text`.
    void query(const Browser& browser, std::string typed_text, std::string trimmed, bool complete,
               std::uint64_t query_generation) const;

private:
    Omnibox(Signal<std::string> text, Signal<bool> editing, Signal<std::string> typed, Signal<std::optional<Inline>> inline_completion,
            Signal<std::vector<Row>> rows, Signal<std::optional<std::size_t>> highlighted,
            Signal<std::shared_ptr<const std::vector<Candidate>>> candidates, Signal<std::vector<std::string>> remote,
            Signal<std::uint64_t> generation, Signal<std::pair<std::size_t, std::size_t>> selection, Trigger select_now,
            Signal<bool> page_focus);
    void end_editing_batch(const Browser& browser) const;
};

// The text a suggestion row puts into the address field.
std::string row_text(const Row& row);

class Browser {
public:
    // Creates the fields in the current scope, opens the start address and installs the window's watchers.
    static Browser create();
    // The Browser of the focused window, when one provides it.
    static std::optional<Browser> focused();
    // A piece that, when built, creates a Browser, provides it to the current
    // scope and builds what `content` makes of it.
    static zub_core::build::AnyPiece scoped(zub_core::ambient::ContentFn<Browser> content);

    // ---- Opening: each returns the key of the tab it opened.
    TabKey open_seed(Seed seed, Selection selection, std::optional<std::size_t> position) const;
    TabKey open(std::string url, Selection selection, Privacy privacy, std::optional<TabKey> opener) const;
    TabKey open_titled(std::string url, std::string title, Selection selection, std::optional<std::size_t> position,
                       Loading loading) const;
    void new_tab(Privacy privacy) const;
    void duplicate(TabKey id) const;

    // ---- Building: the chrome calls it once per tab while its content exists.
    Tab make_tab(TabKey id) const;

    // ---- Selecting and reading
    void select(TabKey id) const;
    void select_index(std::size_t index) const;
    void select_next(bool backward) const;
    std::optional<Tab> current() const;
    std::optional<Tab> current_untracked() const;
    std::vector<Tab> all() const;
    std::optional<Tab> tab(TabKey id) const;
    // Tracked: the record of a tab that is not built yet.
    std::optional<Seed> seed(TabKey id) const;
    // Tracked: the text shown for a tab, built or not.
    std::string label(TabKey id) const;
    std::vector<std::string> open_urls() const;

    // ---- Memory and home
    void trim_views(std::size_t keep) const;
    void go_home() const;

    // ---- Closing and reopening
    void close(TabKey id) const;
    void close_current() const;
    void close_others(TabKey id) const;
    // (title, address), newest first; tracked.
    std::vector<std::pair<std::string, std::string>> recently_closed() const;
    bool has_closed() const;
    void reopen_closed() const;
    void reopen_closed_at(std::size_t index) const;
    void forget_closed_tabs() const;

    // ---- Loading and what the page view reports
    void go(const velto_model::address::Classified& input) const;
    void load_in_current(std::string address, bool typed) const;
    void open_from_page(const Tab& tab, std::string address, bool background) const;
    void loaded(const Tab& tab) const;
    void load_failed(const Tab& tab, const LoadError& error) const;
    // `memory`: the engine ended the process for the memory it held.
    void renderer_gone(const Tab& tab, bool memory = false) const;
    void clear_website_data() const;

    // ---- The saved session: built tabs in order, private ones left out; tracked.
    velto_model::tabs::Session session() const;

    // ---- Snapshots and the overview
    void snapshot_current() const;
    void show_overview() const;

    // Its operations are not const, though the handles only name shared state.
    mutable zub_pieces::tabs::TabSet<TabKey> tabs;
    Signal<std::uint64_t> next_key;
    Signal<std::map<TabKey, Seed>> seeds;
    Signal<std::map<TabKey, Tab>> built;
    Signal<std::shared_ptr<velto_model::tabs::ClosedTabs>> closed;
    Signal<std::size_t> closed_count;
    Signal<bool> bars_hidden;
    Signal<std::map<TabKey, std::int64_t>> viewed;
    Signal<std::shared_ptr<velto_model::tabs::OpenerRun>> opener_run;
    Signal<bool> overview;
    Signal<std::optional<library::Pane>> library_pane;
    Signal<std::optional<AuthRequest>> auth;
    // Holds the route while the sign-in cover is shown.
    Signal<std::optional<chrome::SignIn>> sign_in;
    Omnibox omnibox;
    bool primary = false;

private:
    Browser(zub_pieces::tabs::TabSet<TabKey> tabs, Omnibox omnibox);
    void install_watchers() const;

    // The labels of records with an address, made once: a record does not
    // change, and the strip and the window read thousands of them.
    std::shared_ptr<std::map<TabKey, std::string>> m_record_labels = std::make_shared<std::map<TabKey, std::string>>();
};

// Applies a change of the web view's page state to the tab, in one batch.
void apply_state(const Tab& tab, const PageState& state);
// Starts the thumbnail task for the tab.
void take_snapshot(const Tab& tab);
// The same, when the tab is live and not on the start page and its thumbnail
// no longer shows its page.
void snapshot(const Tab& tab);
// Untracked: what the browser sees of the tab's page now.
ThumbnailSeen seen_now(const Tab& tab);
// Sets the tab's thumbnail, taken when its page was as `seen` says.
void set_thumbnail(const Tab& tab, Icon thumbnail, ThumbnailSeen seen);
// Whether the tab's thumbnail still shows its page at `now_ms` (the epoch's
// milliseconds): nothing the browser sees of the page changed since it was
// taken, and the tab was shown too briefly for the page to change by itself.
bool thumbnail_current(const Tab& tab, std::int64_t now_ms);
// How long a tab can be shown before its page counts as changed by itself.
inline constexpr std::int64_t THUMBNAIL_FRESH_MS = 2000;

} // namespace zubapp::browser

namespace zubapp::library {

// The action of a bookmark's "open_in_new_tab" menu item: opens the address
// in a new selected tab and closes the library cover.
zub_base::SharedFunction<void()> bookmark_menu(const browser::Browser& browser, std::string address,
                                               zub_reactive::Signal<std::optional<Pane>> library_pane);

} // namespace zubapp::library

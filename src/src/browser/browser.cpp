#include <zubapp/browser.hpp>

#include <algorithm>

#include <zub_base/env.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/reaction.hpp>
#include <zubapp/clock.hpp>
#include <zubapp/fixtures.hpp>
#include <zubapp/settings.hpp>

#include "browser/session.hpp"
#include "browser/windows.hpp"

namespace zubapp::browser {

namespace {

// The first Browser of each thread may be the primary one.
thread_local bool PRIMARY = false;

thread_local std::vector<Browser> WINDOWS;

std::optional<std::size_t> index_in(const std::vector<TabKey>& order, TabKey id)
{
    auto it = std::find(order.begin(), order.end(), id);
    if (it == order.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - order.begin());
}

} // namespace

namespace detail {

void register_window(const Browser& browser)
{
    WINDOWS.push_back(browser);
    zub_reactive::Scope::current().on_cleanup([key = browser.next_key.key()] {
        std::erase_if(WINDOWS, [&](const Browser& b) { return b.next_key.key() == key; });
    });
}

std::vector<Browser> open_windows() { return WINDOWS; }

std::optional<Browser> acting_window()
{
    if (auto focused = Browser::focused(); focused && focused->tabs.tabs.is_live())
        return focused;
    for (const auto& open : WINDOWS)
        if (open.tabs.tabs.is_live())
            return open;
    return std::nullopt;
}

void reset_primary() { PRIMARY = false; }

} // namespace detail

Browser::Browser(zub_pieces::tabs::TabSet<TabKey> t, Omnibox o)
    : tabs(t),
      next_key(Signal<std::uint64_t>::create(0)),
      seeds(Signal<std::map<TabKey, Seed>>::create({})),
      built(Signal<std::map<TabKey, Tab>>::create({})),
      closed(Signal<std::shared_ptr<velto_model::tabs::ClosedTabs>>::create(
          std::make_shared<velto_model::tabs::ClosedTabs>())),
      closed_count(Signal<std::size_t>::create(0)),
      bars_hidden(Signal<bool>::create(false)),
      viewed(Signal<std::map<TabKey, std::int64_t>>::create({})),
      opener_run(Signal<std::shared_ptr<velto_model::tabs::OpenerRun>>::create(
          std::make_shared<velto_model::tabs::OpenerRun>())),
      overview(Signal<bool>::create(false)),
      library_pane(Signal<std::optional<library::Pane>>::create(std::nullopt)),
      auth(Signal<std::optional<AuthRequest>>::create(std::nullopt)),
      sign_in(Signal<std::optional<chrome::SignIn>>::create(std::nullopt)),
      omnibox(o)
{
}

Browser Browser::create()
{
    Browser browser(zub_pieces::tabs::TabSet<TabKey>::create(), Omnibox::create());
    // A private window leaves the session to the first normal window of the run.
    bool first = !session::next_window_is_private() && !std::exchange(PRIMARY, true);
    browser.primary = first && !zubapp::fixtures::active();

    session::start(browser);
    browser.install_watchers();
    detail::register_window(browser);
    return browser;
}

std::optional<Browser> Browser::focused()
{
    for (const auto& scope : zub_core::windows::focused_scope_chain())
        if (auto browser = scope.use_context<Browser>())
            return browser;
    return std::nullopt;
}

zub_core::build::AnyPiece Browser::scoped(zub_core::ambient::ContentFn<Browser> content)
{
    return zub_core::build::AnyPiece(
        zub_core::build::PieceFn([content = std::move(content)](zub_core::build::BuildCx& cx) mutable {
            Browser browser = Browser::create();
            zub_reactive::Scope::current().provide(browser);
            return zub_core::build::build(content(browser), cx);
        }));
}

static_assert(zub_core::ambient::Ambient<Browser>, "a window's Browser is its per-window object");

// ---- Opening

TabKey Browser::open_seed(Seed seed, Selection selection, std::optional<std::size_t> position) const
{
    bool select = selection == Selection::Selected;
    next_key.update([](std::uint64_t& n) { ++n; });
    TabKey key = next_key.get_untracked();

    std::vector<TabKey> keys = tabs.tabs.get_untracked();
    std::size_t at = position ? *position : keys.size();
    auto run = opener_run.get_untracked();
    if (!position && seed.opener)
        at = velto_model::tabs::insertion_index(keys, seed.opener, run->last_child(*seed.opener));

    std::optional<TabKey> opener = seed.opener;
    zub_reactive::batch([&] {
        seeds.update([&](std::map<TabKey, Seed>& all) { all[key] = std::move(seed); });
        if (select)
            snapshot_current();
        tabs.open(key, selection);
        tabs.move_to(key, at);
    });
    run->opened(opener, key, select ? velto_model::tabs::Placement::Foreground : velto_model::tabs::Placement::Background);
    if (select)
        overview.set(false);
    return key;
}

TabKey Browser::open(std::string url, Selection selection, Privacy privacy, std::optional<TabKey> opener) const
{
    return open_seed(Seed { .opener = opener, .url = std::move(url), .is_private = privacy == Privacy::Private },
                     selection, std::nullopt);
}

TabKey Browser::open_titled(std::string url, std::string title, Selection selection,
                            std::optional<std::size_t> position, Loading loading) const
{
    return open_seed(Seed { .url = std::move(url), .title = std::move(title), .lazy = loading == Loading::WhenShown },
                     selection, position);
}

void Browser::new_tab(Privacy privacy) const
{
    auto cur = current_untracked();
    bool private_tab = privacy == Privacy::Private || (cur && cur->is_private && overview.get_untracked());
    open_seed(Seed { .is_private = private_tab }, Selection::Selected, std::nullopt);
    // Selecting a tab ends editing: that runs first, so the new tab's editing stays.
    zub_reactive::flush_sync();
    omnibox.editing.set(true);
}

void Browser::duplicate(TabKey id) const
{
    if (auto found = zub_reactive::untrack([&] { return tab(id); })) {
        open_seed(Seed { .opener = found->id, .url = found->url_untracked(), .is_private = found->is_private },
                  Selection::Selected, std::nullopt);
        return;
    }
    if (auto record = zub_reactive::untrack([&] { return seed(id); }))
        open_seed(Seed { .opener = id, .url = record->url, .is_private = record->is_private }, Selection::Selected,
                  std::nullopt);
}

// ---- Building

Tab Browser::make_tab(TabKey key) const
{
    Seed seed = seeds.with_untracked([&](const std::map<TabKey, Seed>& all) {
        auto it = all.find(key);
        return it == all.end() ? Seed {} : it->second;
    });
    auto selected_id = tabs.selected.get_untracked();
    bool selected = selected_id == key;
    bool empty = seed.url.empty();
    bool starts_live = !empty && (selected || !seed.lazy);

    std::string url = empty ? "about:blank" : seed.url;
    if (!empty && zubapp::fixtures::active())
        url = zubapp::fixtures::to_physical(url);
    LoadProgress progress = starts_live ? LoadProgress {}.report(true, 0.0) : LoadProgress {};
    Tab tab {
        Signal<std::string>::create(std::move(url)),
        Signal<std::string>::create(seed.title),
        Signal<std::optional<Icon>>::create(std::nullopt),
        Signal<bool>::create(false),
        Signal<bool>::create(false),
        Signal<LoadProgress>::create(progress),
        Signal<bool>::create(empty),
        Signal<bool>::create(starts_live),
        Signal<bool>::create(false),
        Signal<bool>::create(false),
        Signal<std::int64_t>::create(settings::PAGE_ZOOM.signal().get_untracked()),
        Signal<bool>::create(settings::DESKTOP_SITES.signal().get_untracked()),
        Signal<bool>::create(false),
        Signal<std::string>::create(""),
        Signal<std::pair<std::uint32_t, std::uint32_t>>::create({ 0, 0 }),
        Signal<bool>::create(false),
        Trigger::create(),
        Trigger::create(),
        Trigger::create(),
        Trigger::create(),
        Trigger::create(),
        Trigger::create(),
        JsHandle(),
        Signal<std::uint64_t>::create(0),
        Signal<std::optional<Icon>>::create(std::nullopt),
        Signal<ScrollState>::create(ScrollState {}),
        Signal<std::size_t>::create(0),
        Signal<PageState>::create(PageState {}),
        Signal<std::optional<PageError>>::create(std::nullopt),
        Signal<double>::create(0.0),
        Signal<std::int64_t>::create(clock::now_ms()),
        Signal<std::int64_t>::create(NEVER_CRASHED),
        Signal<std::optional<std::string>>::create(std::nullopt),
        key,
        seed.opener,
        seed.is_private,
    };

    // A new load starts a new count of blocked loads.
    zub_reactive::watch([page = tab.page] { return page.get().loading; },
                        [blocked = tab.blocked](bool now, bool before) {
                            if (now && !before)
                                blocked.set(0);
                        });
    // The find bar stays over its page: it goes when the page goes to another address.
    zub_reactive::watch([url = tab.url] { return url.get(); },
                        [finding = tab.finding](const std::string& now, const std::string& before) {
                            if (now != before && finding.get_untracked())
                                finding.set(false);
                        });
    built.update([&](std::map<TabKey, Tab>& all) { all.insert_or_assign(key, tab); });
    seeds.update([&](std::map<TabKey, Seed>& all) { all.erase(key); });
    m_record_labels->erase(key);
    zub_reactive::Scope::current().on_cleanup([built = built, key] {
        if (built.is_live())
            built.update([&](std::map<TabKey, Tab>& all) { all.erase(key); });
    });
    zub_reactive::watch([page = tab.page] { return page.get(); },
                        [tab](const PageState& now, const PageState&) { apply_state(tab, now); });
    return tab;
}

// ---- Selecting and reading

void Browser::select(TabKey id) const
{
    if (tabs.selected.get_untracked() != id)
        snapshot_current();
    tabs.select(id);
}

void Browser::select_index(std::size_t index) const
{
    auto order = tabs.tabs.get_untracked();
    if (order.empty())
        return;
    if (index >= 8) {
        select(order.back());
        return;
    }
    if (index < order.size())
        select(order[index]);
}

void Browser::select_next(bool backward) const
{
    if (tabs.tabs.get_untracked().size() < 2) {
        tabs.select_next(backward);
        return;
    }
    snapshot_current();
    tabs.select_next(backward);
}

std::optional<Tab> Browser::tab(TabKey id) const
{
    return built.with([&](const std::map<TabKey, Tab>& all) -> std::optional<Tab> {
        auto it = all.find(id);
        return it == all.end() ? std::nullopt : std::optional<Tab>(it->second);
    });
}

std::optional<Seed> Browser::seed(TabKey id) const
{
    return seeds.with([&](const std::map<TabKey, Seed>& all) -> std::optional<Seed> {
        auto it = all.find(id);
        return it == all.end() ? std::nullopt : std::optional<Seed>(it->second);
    });
}

std::string Browser::label(TabKey id) const
{
    if (auto built_tab = tab(id))
        return built_tab->label();
    auto record = seed(id);
    if (!record)
        return {};
    // The start page's label is in the language of the moment.
    if (!is_real_address(record->url))
        return tab_label(record->url, true, record->title, record->is_private);
    if (auto it = m_record_labels->find(id); it != m_record_labels->end())
        return it->second;
    return m_record_labels->emplace(id, tab_label(record->url, false, record->title, record->is_private)).first->second;
}

std::optional<Tab> Browser::current() const
{
    auto selected = tabs.selected.get();
    if (!selected)
        return std::nullopt;
    return tab(*selected);
}

std::optional<Tab> Browser::current_untracked() const
{
    return zub_reactive::untrack([&] { return current(); });
}

std::vector<Tab> Browser::all() const
{
    std::vector<Tab> out;
    for (const auto& id : tabs.tabs.get())
        if (auto t = tab(id))
            out.push_back(*t);
    return out;
}

std::vector<std::string> Browser::open_urls() const
{
    return zub_reactive::untrack([&] {
        std::vector<std::string> out;
        for (const auto& id : tabs.tabs.get()) {
            if (auto t = tab(id))
                out.push_back(t->url_untracked());
            else if (auto record = seed(id); record && !record->url.empty())
                out.push_back(record->url);
        }
        return out;
    });
}

// ---- Memory and home

void Browser::trim_views(std::size_t keep) const
{
    auto live_tabs = built.try_with([](const std::map<TabKey, Tab>& all) { return all; });
    if (!live_tabs)
        return;
    std::vector<velto_model::tabs::TabView> views;
    for (const auto& [key, t] : *live_tabs)
        if (t.live.get_untracked())
            views.push_back({ key, t.viewed.get_untracked() });
    auto cur = current_untracked();
    std::optional<TabKey> current_key = cur ? std::optional<TabKey>(cur->id) : std::nullopt;
    for (TabKey key : velto_model::tabs::views_to_unload(views, current_key, keep)) {
        auto it = live_tabs->find(key);
        if (it != live_tabs->end() && it->second.live.get_untracked())
            it->second.unload();
    }
}

void Browser::go_home() const
{
    if (auto home = velto_model::address::home_page(settings::HOME_PAGE.signal().get_untracked())) {
        load_in_current(*home, false);
        return;
    }
    auto cur = current_untracked();
    if (!cur)
        return;
    if (!cur->start_page.get_untracked())
        cur->back_to_start.set(false);
    cur->start_page.set(true);
}

// ---- Closing and reopening

void Browser::close(TabKey id) const
{
    auto order = tabs.tabs.get_untracked();
    auto selected = tabs.selected.get_untracked();
    if (!index_in(order, id))
        return;
    // What the closed list keeps of the tab: a tab not built yet is its record.
    std::optional<velto_model::tabs::ClosedTab> entry;
    bool is_private = false;
    std::size_t position = index_in(order, id).value_or(0);
    if (auto t = zub_reactive::untrack([&] { return tab(id); })) {
        if (!t->start_page.get_untracked())
            entry = velto_model::tabs::ClosedTab { t->url_untracked(), t->title.get_untracked(), position };
        is_private = t->is_private;
    } else if (auto record = zub_reactive::untrack([&] { return seed(id); })) {
        if (!record->url.empty())
            entry = velto_model::tabs::ClosedTab { record->url, record->title, position };
        is_private = record->is_private;
    }
    if (entry) {
        auto list = closed.get_untracked();
        bool full = list->size() == velto_model::tabs::ClosedTabs::CAPACITY;
        bool recorded
            = list->push(std::move(*entry), is_private ? velto_model::Privacy::Private : velto_model::Privacy::Normal);
        if (recorded && !full)
            closed_count.update([](std::size_t& n) { ++n; });
    }
    std::optional<TabKey> next;
    if (selected == id) {
        auto opener_of = [&](TabKey other) -> std::optional<TabKey> {
            if (auto t = zub_reactive::untrack([&] { return tab(other); }))
                return t->opener;
            auto record = zub_reactive::untrack([&] { return seed(other); });
            return record ? record->opener : std::nullopt;
        };
        next = velto_model::tabs::select_after_close(order, id, opener_of);
    }
    zub_reactive::batch([&] {
        // A record that was never built goes with its tab.
        if (seeds.with_untracked([&](const std::map<TabKey, Seed>& all) { return all.contains(id); }))
            seeds.update([&](std::map<TabKey, Seed>& all) { all.erase(id); });
        m_record_labels->erase(id);
        tabs.close(id);
        if (next && tabs.contains(*next))
            tabs.select(*next);
    });
    if (tabs.tabs.get_untracked().empty()) {
        bool showing = overview.get_untracked();
        open_seed(Seed {}, Selection::Selected, std::nullopt);
        if (showing)
            overview.set(true);
    }
}

void Browser::close_current() const
{
    if (auto selected = tabs.selected.get())
        close(*selected);
}

void Browser::close_others(TabKey id) const
{
    for (TabKey other : tabs.tabs.get_untracked())
        if (other != id)
            close(other);
}

std::vector<std::pair<std::string, std::string>> Browser::recently_closed() const
{
    closed_count.track();
    auto list = closed.get_untracked();
    std::vector<std::pair<std::string, std::string>> out;
    const auto& entries = list->entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        out.emplace_back(it->title, it->url);
    return out;
}

bool Browser::has_closed() const { return closed_count.get() > 0; }

void Browser::reopen_closed() const { reopen_closed_at(0); }

void Browser::reopen_closed_at(std::size_t index) const
{
    auto entry = closed.get_untracked()->take(index);
    if (!entry)
        return;
    closed_count.update([](std::size_t& n) {
        if (n > 0)
            --n;
    });
    std::size_t count = tabs.tabs.get_untracked().size();
    open_titled(entry->url, entry->title, Selection::Selected, std::min(entry->index, count), Loading::Now);
}

void Browser::forget_closed_tabs() const
{
    closed.get_untracked()->clear();
    closed_count.set(0);
}

} // namespace zubapp::browser

namespace zubapp::library {

zub_base::SharedFunction<void()> bookmark_menu(const browser::Browser& browser, std::string address,
                                               zub_reactive::Signal<std::optional<Pane>> library_pane)
{
    return [browser, address = std::move(address), library_pane] {
        browser.open_seed(browser::Seed { .url = address }, browser::Selection::Selected, std::nullopt);
        library_pane.set(std::nullopt);
    };
}

} // namespace zubapp::library

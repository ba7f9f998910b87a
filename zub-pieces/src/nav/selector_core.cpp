// The selector's core: the pages it hosts, how they are composed for the
// presentation in force, and the rows of its sidebar.

#include "nav/selector_core.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <zub_core/ambient/ambient.hpp>
#include <zub_core/layout/navigation.hpp>
#include <zub_core/nav/controller.hpp>
#include <zub_core/nav/navigate.hpp>
#include <zub_core/nav/requests.hpp>
#include <zub_core/toolbar/page_context.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/tree_ops.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/nav/gated_detail.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/reaction.hpp>

namespace zub_pieces::nav {

namespace props = zub_spec::props;
using zub_core::tree::TreeOps;
using zub_core::tree::with_tree;

namespace detail {

// ---- Page hosting

std::optional<std::size_t> SelectorCore::index_of(std::string_view key) const
{
    auto it = places.find(std::string(key));
    if (it == places.end())
        return std::nullopt;
    return it->second;
}

void SelectorCore::set_keys(std::vector<std::string> next)
{
    keys = std::move(next);
    places.clear();
    places.reserve(keys.size());
    // The first of equal keys is the one found, as a search finds it.
    for (std::size_t i = 0; i < keys.size(); ++i)
        places.emplace(keys[i], i);
}

bool SelectorCore::waits(std::string_view key) const
{
    return options.built_when_shown && options.built_when_shown(key);
}

void SelectorCore::patch(props::NavPatch p)
{
    with_tree([&](TreeOps& t) { t.patch(node, std::move(p), false); });
}

void SelectorCore::relayout()
{
    with_tree([](TreeOps& t) {
        t.mark_layout_dirty();
        t.layout_if_needed();
    });
}

void SelectorCore::evict(const ResidentPage& page)
{
    if (page.scope.is_alive())
        page.scope.dispose();
    host.page_sizes->erase(page.node);
    with_tree([&](TreeOps& t) { t.remove_subtree(page.node); });
}

void SelectorCore::release_last()
{
    ResidentPage page = std::move(resident.back());
    resident.pop_back();
    if (page.scope.is_alive())
        page.scope.dispose();
    patch(props::NavPatch { props::NavPatch::Pop {} });
    if (!host.back_listeners->empty())
        host.back_listeners->pop_back();
    host.page_sizes->erase(page.node);
    with_tree([&](TreeOps& t) { t.remove_subtree(page.node); });
    relayout();
}

PageGate destination_gate(std::string key, SelectionPort selection)
{
    return PageGate([key = std::move(key), selection] { return selection.read() == key; });
}

std::size_t SelectorCore::build_page(std::size_t i, const std::string& key, Show show, bool detail_open)
{
    const bool single = !all_pages(presentation());
    std::string title = titles[i];
    std::optional<sources::TextSource> title_source = items->static_title(key);
    if (content_mode && options.content_title && uses_content_list(key)) {
        title = options.content_title->initial();
        title_source = options.content_title;
    }

    BuildCx cx(node);
    RNode page = nav_page(cx, props::NavPageProps { title, props::Pane::Content }, host.page_sizes);
    if (single) {
        if (detail_open && options.detail_shown)
            host.back_listeners->push_back(BackListener([shown = *options.detail_shown](bool) { shown.set(false); }));
        else
            push_clear_selection();
        patch(props::NavPatch { props::NavPatch::Push { title, items->immersive_of(key) } });
    }
    zub_reactive::Scope page_scope = owner.create_child();
    page_scope.enter([&] {
        AnyPiece piece = page_builder ? page_builder(key) : items->build_page(key);
        PageGate gate = destination_gate(key, selection);
        auto build = [&] {
            return zub_core::toolbar::with_page_in(page, gate, zub_spec::ToolbarColumn { 3 }, window, [&] {
                BuildCx page_cx(page);
                return std::move(piece).build(page_cx);
            });
        };
        // Pages that stay built see no enclosing host, so a stack inside a
        // tab page cannot push into the selector.
        if (single)
            with_nav_host(host, build);
        else
            with_page_active(PageActive(gate), [&] { return with_nav_host(std::nullopt, build); });
    });
    resident.push_back(ResidentPage { key, page_scope, page });
    const std::size_t m = resident.size() - 1;
    if (!single && show == Show::Select)
        patch(props::NavPatch { props::NavPatch::Select { m } });
    if (!building_all)
        relayout();
    if (title_source && title_source->is_dynamic()) {
        page_scope.enter([&] {
            std::move(*title_source).bind_to(node, [](std::string text) -> std::any {
                return props::NavPatch { props::NavPatch::SetTitle { std::move(text) } };
            }, false);
        });
    }
    return m;
}

void SelectorCore::show_page(const std::string& key)
{
    if (current_key && *current_key == key)
        return;
    if (!all_pages(presentation()) && !resident.empty())
        release_last();
    current_key.reset();
    if (key.empty()) {
        if (detail_pushed) {
            set_detail_pushed(false);
            pop_back_listener();
        }
        select_sidebar_row(std::nullopt);
        return;
    }
    std::optional<std::size_t> i = index_of(key);
    if (!i) {
        select_sidebar_row(std::nullopt);
        return;
    }
    column_for(key);
    for (std::size_t n = 0; n < resident.size(); ++n) {
        if (resident[n].key != key)
            continue;
        // A built page keeps its place: the navigation layout places every
        // page whichever is shown, so showing another asks for no layout.
        patch(props::NavPatch { props::NavPatch::Select { n } });
        current_key = key;
        select_sidebar_row(*i);
        return;
    }
    bool detail_open = false;
    if (content_mode && stacked()) {
        if (uses_content_list(key)) {
            if (!detail_pushed) {
                set_detail_pushed(true);
                push_clear_selection();
            }
            if (!options.detail_shown->get_untracked()) {
                // The list level shows; the detail waits until it is opened.
                current_key = key;
                select_sidebar_row(*i);
                return;
            }
            detail_open = true;
        } else if (detail_pushed) {
            set_detail_pushed(false);
            pop_back_listener();
        }
    }
    build_page(*i, key, Show::Select, detail_open);
    current_key = key;
    select_sidebar_row(*i);
}

bool SelectorCore::uses_content_list(std::string_view key) const
{
    return !options.content_list_for || options.content_list_for(key);
}

bool SelectorCore::stacked() const
{
    return presentation() == NavPresentation::Stack && composed_content && options.detail_shown.has_value();
}

void SelectorCore::set_detail_pushed(bool pushed)
{
    detail_pushed = pushed;
    patch(props::NavPatch { props::NavPatch::Pushed { pushed } });
}

void SelectorCore::pop_back_listener()
{
    if (!host.back_listeners->empty())
        host.back_listeners->pop_back();
}

void SelectorCore::push_clear_selection()
{
    host.back_listeners->push_back(BackListener([port = selection](bool) { port.write(""); }));
}

void SelectorCore::column_for(std::string_view key)
{
    if (!content_mode)
        return;
    const bool shown = uses_content_list(key);
    if (shown == column)
        return;
    column = shown;
    *content_shown = shown;
    if (content_shown_signal)
        content_shown_signal->set(shown);
    patch(props::NavPatch { props::NavPatch::ShowContentList { shown } });
    relayout();
}

void SelectorCore::composed_stack()
{
    if (!current_key)
        return;
    const std::string key = *current_key;
    if (!index_of(key) || !uses_content_list(key))
        return;
    if (!detail_pushed)
        set_detail_pushed(true);
    host.back_listeners->clear();
    push_clear_selection();
    if (options.detail_shown->get_untracked()) {
        host.back_listeners->push_back(BackListener([shown = *options.detail_shown](bool) { shown.set(false); }));
        return;
    }
    if (resident.empty())
        return;
    ResidentPage page = std::move(resident.back());
    resident.pop_back();
    if (page.scope.is_alive())
        page.scope.dispose();
    patch(props::NavPatch { props::NavPatch::Pop {} });
    host.page_sizes->erase(page.node);
    with_tree([&](TreeOps& t) { t.remove_subtree(page.node); });
    relayout();
}

void SelectorCore::composed_side_by_side()
{
    detail_pushed = false;
    const std::optional<std::string> key = current_key;
    if (!resident.empty()) {
        host.back_listeners->clear();
        push_clear_selection();
        return;
    }
    if (key) {
        current_key.reset();
        show_page(*key);
    }
}

void SelectorCore::follow_detail(bool shown)
{
    if (!composed_content || presentation() != NavPresentation::Stack || !column)
        return;
    if (shown) {
        if (resident.empty() && current_key) {
            const std::string key = *current_key;
            current_key.reset();
            show_page(key);
        }
    } else if (!resident.empty()) {
        release_last();
    }
}

bool SelectorCore::route_back()
{
    const std::string key = selection.peek();
    if (key.empty())
        return false;
    const NavPresentation p = presentation();
    if (options.detail_shown && options.detail_shown->get_untracked() && options.content_list && uses_content_list(key)
        && (p == NavPresentation::Split || (composed_content && p == NavPresentation::Stack && column))) {
        options.detail_shown->set(false);
        return true;
    }
    selection.write("");
    return true;
}

void SelectorCore::show_all_pages()
{
    // One layout once every page is built: one per page would lay out the
    // pages built so far again each time, the cost growing with their square.
    const std::size_t before = resident.size();
    {
        building_all = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done { building_all };
        const std::vector<std::string> all = keys;
        for (const std::string& key : all)
            if (!waits(key))
                show_page(key);
        show_page(selection.peek());
    }
    if (resident.size() != before)
        relayout();
}

void SelectorCore::apply_presentation(NavPresentation next)
{
    const NavPresentation old = presentation();
    *presentation_cell = static_cast<std::uint8_t>(next);
    *host.split = next == NavPresentation::Split;
    if (presentation_signal)
        presentation_signal->set(next);
    if (!all_pages(old) && all_pages(next)) {
        show_all_pages();
    } else if (all_pages(old) && !all_pages(next)) {
        const std::optional<std::string> keep = current_key;
        std::vector<ResidentPage> kept;
        std::vector<ResidentPage> gone;
        for (ResidentPage& page : resident)
            (keep && page.key == *keep ? kept : gone).push_back(std::move(page));
        resident = std::move(kept);
        for (const ResidentPage& page : gone)
            evict(page);
        host.back_listeners->clear();
        if (keep)
            push_clear_selection();
        relayout();
    }
    if (next == NavPresentation::Stack && !content_mode)
        return;
    if (selection.peek().empty() && !keys.empty())
        selection.write(keys.front());
    if (content_mode && current_key && index_of(*current_key)) {
        const std::string key = *current_key;
        column_for(key);
    }
    if (composed_content && options.detail_shown) {
        if (next == NavPresentation::Stack)
            composed_stack();
        else if (next == NavPresentation::Split)
            composed_side_by_side();
    }
}

void SelectorCore::select_sidebar_row(std::optional<std::size_t> index)
{
    with_tree([&](TreeOps& t) {
        if (sidebar_node)
            t.patch(*sidebar_node, props::NavMenuPatch { props::NavMenuPatch::Select { index } }, false);
    });
    with_tree([&](TreeOps& t) { t.set_probe_selected(node, index); });
}

void SelectorCore::choose_row(std::size_t index)
{
    if (index >= keys.size())
        return;
    // Copied out first: writing the selection may re-derive the rows.
    const std::string key = keys[index];
    const std::string title = titles[index];
    zub_core::nav::note_navigation(key, title);
    selection.write(key);
    // A native stack shows the chosen row's list level until its detail opens.
    if (content_mode && presentation() == NavPresentation::Stack && options.detail_shown
        && !options.detail_shown->get_untracked() && uses_content_list(key))
        patch(props::NavPatch { props::NavPatch::Pushed { true } });
}

void SelectorCore::on_back(bool flag)
{
    // The node's own back control closes a detail the selector votes for.
    if (!flag && vote && host.back_listeners->size() < 2 && options.detail_shown) {
        options.detail_shown->set(false);
        return;
    }
    if (host.back_listeners->empty())
        return;
    BackListener last = host.back_listeners->back();
    last(flag);
}

void SelectorCore::apply_rows(const NavRows& rows)
{
    const std::vector<std::string>& new_keys = rows.keys;
    // Which rows changed, when only row attributes did.
    std::optional<std::vector<std::size_t>> changed;
    if (shown_rows && shown_rows->keys == new_keys && shown_rows->rows.section_titles == rows.section_titles
        && shown_rows->rows.menus == rows.menus) {
        changed.emplace();
        const NavRows& old = shown_rows->rows;
        for (std::size_t i = 0; i < new_keys.size(); ++i) {
            if (old.titles[i] != rows.titles[i] || old.icons[i] != rows.icons[i] || old.icon_tints[i] != rows.icon_tints[i]
                || old.captions[i] != rows.captions[i] || old.second_icons[i] != rows.second_icons[i]
                || old.second_tints[i] != rows.second_tints[i])
                changed->push_back(i);
        }
    }
    shown_rows = ShownRows { new_keys, rows };
    set_keys(new_keys);
    titles = rows.titles;

    // Looked up, not searched: a selector of many destinations (a window's
    // tabs) would otherwise pay for each one with all the others.
    const std::unordered_set<std::string_view> listed_keys(new_keys.begin(), new_keys.end());
    auto listed = [&](const std::string& key) { return listed_keys.contains(key); };
    const std::string sel = selection.peek();
    const bool vanished = !sel.empty() && !listed(sel);
    const bool keep_selected = vanished && options.keep_selection && options.keep_selection(sel);

    std::vector<ResidentPage> kept;
    std::vector<ResidentPage> gone;
    for (ResidentPage& page : resident)
        (listed(page.key) || (keep_selected && page.key == sel) ? kept : gone).push_back(std::move(page));
    resident = std::move(kept);
    for (const ResidentPage& page : gone) {
        if (current_key && *current_key == page.key)
            current_key.reset();
        evict(page);
    }
    if (!gone.empty())
        relayout();

    // Only a selection whose destination is gone is cleared; a retitled row keeps it.
    if (vanished && !keep_selected)
        selection.write("");
    std::string k = selection.peek();
    if (presentation() != NavPresentation::Stack && !keys.empty() && k.empty()) {
        selection.write(keys.front());
        k = keys.front();
    }
    const std::optional<std::size_t> selected = index_of(k);
    if (sidebar_node) {
        props::NavMenuPatch::Items update { row_list_props(rows, selected, options.drag), changed };
        with_tree([&](TreeOps& t) { t.patch(*sidebar_node, props::NavMenuPatch { std::move(update) }, false); });
    }
    if (options.progress && rows_revision)
        rows_revision->update([](std::uint64_t& revision) { ++revision; });

    if (all_pages(presentation())) {
        // New destinations get their pages built, not shown: the selected
        // page is shown once below, at its final index. A destination whose
        // page waits for its first showing gets it there.
        std::unordered_set<std::string> built;
        for (const ResidentPage& page : resident)
            built.insert(page.key);
        // One layout for the pages built here, as when every page is shown.
        const std::size_t before = resident.size();
        {
            struct Done {
                bool& flag;
                bool was;
                ~Done() { flag = was; }
            } done { building_all, std::exchange(building_all, true) };
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (!built.contains(keys[i]) && !waits(keys[i])) {
                    const std::string key = keys[i];
                    build_page(i, key, Show::BuildOnly);
                }
            }
        }
        if (resident.size() != before && !building_all)
            relayout();
        std::unordered_map<std::string_view, std::size_t> place;
        for (std::size_t n = 0; n < resident.size(); ++n)
            place.emplace(resident[n].key, n);
        std::vector<std::size_t> order;
        for (const std::string& key : keys)
            if (auto it = place.find(key); it != place.end())
                order.push_back(it->second);
        bool identity = true;
        for (std::size_t i = 0; i < order.size(); ++i)
            identity = identity && order[i] == i;
        if (order.size() == resident.size() && !order.empty() && !identity) {
            std::vector<ResidentPage> reordered;
            reordered.reserve(order.size());
            for (std::size_t n : order)
                reordered.push_back(resident[n]);
            resident = std::move(reordered);
            patch(props::NavPatch { props::NavPatch::Reorder { order } });
            // The native nav keeps the shown page by index: select it again.
            current_key.reset();
        }
    }
    show_page(k);
}

} // namespace detail

} // namespace zub_pieces::nav

#include "nav/selector_core.hpp"

#include <algorithm>
#include <cmath>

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
using decorators::Decorated;
using decorators::GrowAxis;
using zub_core::tree::TreeOps;
using zub_core::tree::with_tree;
using zub_spec::Cap;
using zub_spec::WidthClass;

// ---- The presentation decision

NavStyle effective_style(NavStyle style, const NavAnswers& answers)
{
    if (style == NavStyle::Adaptive && answers.tabs == Support::Unsupported)
        return NavStyle::Sidebar;
    return style;
}

NavPresentation base_presentation(const NavAnswers& a, NavStyle style, std::optional<NavPresentation> requested,
                                  std::optional<SizeClass> size_class)
{
    const NavStyle s = effective_style(style, a);
    const bool split = a.split == Support::Native;
    const NavPresentation split_or_stack = split ? NavPresentation::Split : NavPresentation::Stack;
    if (requested) {
        switch (*requested) {
        case NavPresentation::Split:
            return split_or_stack;
        case NavPresentation::Stack:
            return NavPresentation::Stack;
        default:
            return a.tabs != Support::Unsupported ? *requested : split_or_stack;
        }
    }
    switch (s) {
    case NavStyle::Tabbed:
        return NavPresentation::Tabs;
    case NavStyle::Sidebar:
        if (!split)
            return NavPresentation::Stack;
        if (size_class && size_class->width == WidthClass::Compact && a.represent != Support::Unsupported)
            return NavPresentation::Stack;
        return NavPresentation::Split;
    case NavStyle::Adaptive:
        break;
    }
    const NavPresentation tabs_or_stack = a.adaptive != Support::Unsupported ? NavPresentation::Tabs : NavPresentation::Stack;
    if (a.represent == Support::Unsupported)
        return split ? NavPresentation::Split : tabs_or_stack;
    if (!split)
        return tabs_or_stack;
    if (!size_class)
        return NavPresentation::Split;
    if (size_class->width == WidthClass::Compact)
        return tabs_or_stack;
    if (size_class->width == WidthClass::Medium)
        return SIDEBAR_TABS;
    return NavPresentation::Split;
}

PresentationChoice choose_presentation(const NavAnswers& a, NavStyle style, std::optional<NavPresentation> requested,
                                       std::optional<SizeClass> size_class)
{
    const NavStyle s = effective_style(style, a);
    const NavPresentation base = base_presentation(a, style, requested, size_class);
    PresentationChoice choice { base, base, !requested.has_value() };
    if (a.represent != Support::Emulated || requested)
        return choice;
    if (a.adaptive != Support::Unsupported && a.tabs != Support::Unsupported && s != NavStyle::Sidebar) {
        choice.node = choice.selector = NavPresentation::Tabs;
    } else if (a.split == Support::Native) {
        choice.node = s == NavStyle::Tabbed ? base : NavPresentation::Split;
        choice.selector = choice.node == NavPresentation::Tabs ? NavPresentation::Tabs : base;
    }
    return choice;
}

namespace detail {

// ---- Page hosting

std::optional<std::size_t> SelectorCore::index_of(std::string_view key) const
{
    auto it = std::find(keys.begin(), keys.end(), key);
    if (it == keys.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - keys.begin());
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
        patch(props::NavPatch { props::NavPatch::Select { n } });
        relayout();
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
    const std::vector<std::string> all = keys;
    for (const std::string& key : all)
        show_page(key);
    show_page(selection.peek());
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
    keys = new_keys;
    titles = rows.titles;

    auto listed = [&](const std::string& key) { return std::find(new_keys.begin(), new_keys.end(), key) != new_keys.end(); };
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
        // page is shown once below, at its final index.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const bool built = std::any_of(resident.begin(), resident.end(), [&](const ResidentPage& p) { return p.key == keys[i]; });
            if (!built) {
                const std::string key = keys[i];
                build_page(i, key, Show::BuildOnly);
            }
        }
        std::vector<std::size_t> order;
        for (const std::string& key : keys) {
            for (std::size_t n = 0; n < resident.size(); ++n) {
                if (resident[n].key == key) {
                    order.push_back(n);
                    break;
                }
            }
        }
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

// ---- The build

namespace {

using detail::SelectorCore;

std::optional<double> progress_fraction(std::optional<double> fraction)
{
    if (!fraction || !std::isfinite(*fraction))
        return std::nullopt;
    return std::clamp(*fraction, 0.0, 1.0);
}

// The sidebar's list with the header above it and the footer below.
AnyPiece sidebar_column(AnyPiece sidebar, NavOptions& opts)
{
    if (!opts.sidebar_header && !opts.sidebar_footer)
        return sidebar;
    std::vector<AnyPiece> inner;
    if (opts.sidebar_header)
        inner.push_back(opts.sidebar_header());
    inner.push_back(std::move(sidebar));
    auto column = containers::column(std::move(inner)).spacing(4).align(containers::CrossAlignment::Start);
    if (!opts.sidebar_footer)
        return AnyPiece::make(std::move(column));
    std::vector<AnyPiece> outer;
    outer.push_back(Decorated(std::move(column)).grow(GrowAxis::Both).any());
    outer.push_back(opts.sidebar_footer());
    return Decorated(containers::column(std::move(outer)).spacing(0).align(containers::CrossAlignment::Center))
        .grow(GrowAxis::Both)
        .any();
}

// Open while the content list shows and no detail covers it.
PageGate content_list_gate(const std::shared_ptr<SelectorCore>& core)
{
    return PageGate([core] {
        const std::optional<bool> shown = core->content_shown_signal->try_with([](const bool& v) { return v; });
        if (!shown || !*shown)
            return false;
        const std::optional<NavPresentation> p = core->presentation_signal->try_with([](const NavPresentation& v) { return v; });
        if (p && *p == NavPresentation::Split)
            return true;
        if (!core->options.detail_shown)
            return true;
        const std::optional<bool> detail = core->options.detail_shown->try_get();
        return !detail || !*detail;
    });
}

// Where the content list has no column: list and page side by side where
// there is room, else one at a time behind the detail binding.
zub_base::SharedFunction<AnyPiece(std::string_view)> gated_page_builder(const std::shared_ptr<SelectorCore>& core)
{
    std::weak_ptr<SelectorCore> weak = core;
    return [weak](std::string_view key_view) -> AnyPiece {
        auto core = weak.lock();
        const std::string key(key_view);
        if (!core || !core->uses_content_list(key))
            return core ? core->items->build_page(key) : AnyPiece(zub_core::build::PieceFn([](BuildCx& cx) { return zub_core::build::build_absent(cx); }));
        return AnyPiece(zub_core::build::PieceFn([weak, key](BuildCx& cx) {
            auto core = weak.lock();
            if (!core)
                return zub_core::build::build_absent(cx);
            auto slot = std::make_shared<std::optional<PageContext>>(PageContext::current());
            const zub_reactive::Signal<NavPresentation> presentation = *core->presentation_signal;
            const RNode window = core->window;
            auto side_by_side = [presentation, window] {
                switch (presentation.get()) {
                case NavPresentation::Split: return true;
                case NavPresentation::Stack: return false;
                default: break;
                }
                const std::optional<SizeClass> size = zub_core::ambient::window_size_class(window);
                return size && size->width != WidthClass::Compact;
            };
            auto both = [weak, key, slot]() -> AnyPiece {
                auto core = weak.lock();
                if (!core)
                    return AnyPiece(zub_core::build::PieceFn([](BuildCx& c) { return zub_core::build::build_absent(c); }));
                auto row = containers::row(Decorated(core->options.content_list()).width(core->options.content_width).grow(GrowAxis::Vertical),
                                           Decorated(core->items->build_page(key)).grow(GrowAxis::Both));
                return PageContext::enter(slot, Decorated(std::move(row)).grow(GrowAxis::Both).any());
            };
            auto one_at_a_time = [weak, key, slot]() -> AnyPiece {
                auto core = weak.lock();
                if (!core)
                    return AnyPiece(zub_core::build::PieceFn([](BuildCx& c) { return zub_core::build::build_absent(c); }));
                if (!core->options.detail_shown)
                    return PageContext::enter(slot, core->items->build_page(key));
                GatedDetail gate(*core->options.detail_shown);
                if (std::optional<sources::TextSource> own = core->items->static_title(key))
                    gate.title = own->initial();
                else if (std::optional<std::size_t> i = core->index_of(key))
                    gate.title = core->titles[*i];
                else
                    gate.title = key;
                gate.toolbar = core->toolbar;
                gate.key = key;
                gate.detail_title = core->options.content_title;
                gate.list = core->options.content_list;
                gate.items = core->items;
                gate.host = core->host;
                return PageContext::enter(slot, gated_detail_piece(std::move(gate), *core->presentation_signal, core->window));
            };
            return zub_core::build::build(structure::when(side_by_side, both).otherwise(one_at_a_time), cx);
        }));
    };
}

void register_route_level(const std::shared_ptr<SelectorCore>& core)
{
    note_routed_one_of_n();
    auto find = [core](std::string_view segment) { return core->index_of(segment).has_value(); };

    zub_core::nav::NavController level;
    level.open = [core, find](std::string_view segment) {
        if (segment.empty()) {
            core->selection.write("");
            return true;
        }
        if (!find(segment))
            return false;
        core->selection.write(segment);
        return true;
    };
    level.accept = [core, find](std::string_view segment) {
        if (!find(segment))
            return false;
        core->selection.write(segment);
        return true;
    };
    level.back = [core] { return core->route_back(); };
    level.top = [core] { return core->selection.peek(); };
    level.segments = [core] {
        std::string key = core->selection.peek();
        return key.empty() ? std::vector<std::string> {} : std::vector<std::string> { std::move(key) };
    };
    register_route_surface(std::move(level));
}

} // namespace

namespace {

// Edits and choices the node's own field reports go to the search's bindings.
void on_search_event(const SearchSpec& search, const zub_spec::Event& event)
{
    if (const auto* text = event.get_if<zub_spec::events::SearchChanged>())
        search.text.set(text->text);
    else if (const auto* scope = event.get_if<zub_spec::events::SearchScope>()) {
        if (search.scope)
            search.scope->set(scope->index);
    } else if (const auto* submitted = event.get_if<zub_spec::events::SearchSubmitted>()) {
        if (search.on_submit)
            search.on_submit(submitted->text);
    }
}

} // namespace

RNode build_selector(NavOptions options, SelectionPort selection, BuildCx& cx)
{
    auto core = std::make_shared<SelectorCore>(std::move(options), std::move(selection));
    NavOptions& opts = core->options;
    core->owner = zub_reactive::Scope::current();
    core->rows_revision = zub_reactive::Signal<std::uint64_t>::create(0);
    core->window = zub_core::toolbar::window_being_built();

    NavAnswers& a = core->answers;
    a.split = zub_core::tree::capability(Cap::NavSplit);
    a.tabs = zub_core::tree::capability(Cap::NavTabs);
    a.adaptive = zub_core::tree::capability(Cap::NavTabsAdaptive);
    a.represent = zub_core::tree::capability(Cap::NavRepresent);
    a.content_list = zub_core::tree::capability(Cap::NavContentList);
    core->style = opts.style;
    const std::optional<SizeClass> size_class = zub_core::ambient::window_size_class_untracked(core->window);
    const PresentationChoice choice = choose_presentation(a, opts.style, opts.presentation, size_class);

    *core->presentation_cell = static_cast<std::uint8_t>(choice.selector);
    core->presentation_signal = zub_reactive::Signal<NavPresentation>::create(choice.selector);
    *core->host.split = choice.selector == NavPresentation::Split;

    const std::string title = opts.title.initial();
    const bool toggle = opts.sidebar_toggle && opts.style != NavStyle::Tabbed;

    core->items = SelItems::make(std::move(opts.items), std::move(opts.destination));
    const NavRows rows = zub_reactive::untrack([&] { return core->items->derive(); });

    if (opts.persist_key && !zub_core::nav::has_launch_deeplink()) {
        if (std::optional<std::string> saved = zub_core::nav::nav_store_load(*opts.persist_key)) {
            if (saved->empty() || std::find(rows.keys.begin(), rows.keys.end(), *saved) != rows.keys.end())
                core->selection.write(*saved);
        }
    }
    core->keys = rows.keys;
    core->titles = rows.titles;

    core->content_mode = choice.node != NavPresentation::Tabs && a.content_list != Support::Unsupported
        && static_cast<bool>(opts.content_list);
    core->composed_content = core->content_mode && a.content_list == Support::Emulated;
    if (core->content_mode && opts.content_list_for) {
        const std::string selected = core->selection.peek();
        if (!selected.empty())
            *core->content_shown = opts.content_list_for(selected);
        else if (!rows.keys.empty())
            *core->content_shown = opts.content_list_for(rows.keys.front());
    }
    core->column = *core->content_shown;

    props::NavProps node_props;
    node_props.title = title;
    node_props.presentation = choice.node;
    node_props.document = opts.document_mode;
    if (core->content_mode)
        node_props.content_list_width = opts.content_width;
    node_props.content_list_shown = *core->content_shown;
    if (opts.search)
        node_props.search = SearchSpec::lower(*opts.search);
    node_props.automatic = !opts.presentation.has_value();
    node_props.sidebar_toggle = toggle;
    auto layout = std::make_shared<zub_core::layout::NavLayout>(
        core->host.page_sizes, core->presentation_cell, core->content_page,
        std::make_shared<std::optional<RNode>>(), std::make_shared<bool>(true), 300.0);
    zub_core::layout::Flex flex;
    flex.grows_horizontally = true;
    flex.grows_vertically = true;
    core->node = cx.native("zub.nav", node_props, layout, flex, true);
    core->host.node = core->node;
    const RNode node = core->node;

    if (opts.document_handler) {
        DocumentHandler handler = opts.document_handler;
        cx.on(node, [handler](const zub_spec::Event& event) { handler(event); });
    }
    if (opts.search && node_props.search) {
        SearchSpec::install(*opts.search, node, zub_core::toolbar::Chrome::window(core->window), *node_props.search);
        cx.on(node, [search = *opts.search](const zub_spec::Event& event) { on_search_event(search, event); });
    }

    BuildCx host_cx(node);
    const RNode sidebar_page = nav_page(host_cx, props::NavPageProps { title, props::Pane::Sidebar }, core->host.page_sizes);
    core->sidebar_page = sidebar_page;

    zub_core::toolbar::with_page_in(sidebar_page, PageGate {}, zub_spec::ToolbarColumn { 1 }, core->window, [&] {
        if (toggle && zub_core::tree::capability(Cap::Toolbar) != Support::Unsupported)
            toolbar::contribute(zub_core::toolbar::current_chrome(), toolbar::into_source(toolbar::sidebar_toggle_item(node)));
        for (const toolbar::ToolbarSource& source : opts.toolbar)
            toolbar::contribute(zub_core::toolbar::current_chrome(), source);
    });
    core->toolbar = std::move(opts.toolbar);
    opts.toolbar.clear();

    // A toolkit that composes row drags gets the composed list for drag rules.
    const Support reorder = zub_core::tree::capability(Cap::NavReorder);
    AnyPiece sidebar(zub_core::build::PieceFn([&](BuildCx& sidebar_cx) {
        if (opts.collapsed_sections)
            return zub_core::build::build(section_sidebar(core->selection, core->items, *opts.collapsed_sections, opts.on_section_toggle,
                                                          opts.progress),
                                          sidebar_cx);
        if (opts.drag && reorder == Support::Emulated)
            return zub_core::build::build(reorder_sidebar(core->selection, core->items, *opts.drag, opts.progress), sidebar_cx);
        return detail::build_row_list(core, rows, sidebar_cx);
    }));
    with_nav_host(core->host, [&] {
        BuildCx sidebar_cx(sidebar_page);
        return zub_core::build::build(sidebar_column(std::move(sidebar), opts), sidebar_cx);
    });

    if (core->content_mode) {
        const RNode content_page = nav_page(host_cx, props::NavPageProps { title, props::Pane::ContentList }, core->host.page_sizes);
        *core->content_page = content_page;
        core->content_shown_signal = zub_reactive::Signal<bool>::create(*core->content_shown);
        with_nav_host(core->host, [&] {
            return zub_core::toolbar::with_page_gated(content_page, content_list_gate(core), zub_spec::ToolbarColumn { 2 }, [&] {
                BuildCx content_cx(content_page);
                return zub_core::build::build(opts.content_list(), content_cx);
            });
        });
    } else if (opts.content_list) {
        core->page_builder = gated_page_builder(core);
    }

    if ((core->content_mode || choice.selector != NavPresentation::Stack) && core->selection.peek().empty()
        && !rows.keys.empty())
        core->selection.write(rows.keys.front());
    if (all_pages(choice.selector))
        core->show_all_pages();

    zub_reactive::bind([port = core->selection] { return port.read(); },
                       [core](std::string key) { core->show_page(key); });

    if (opts.detail_shown) {
        zub_reactive::bind([shown = *opts.detail_shown] { return shown.get(); },
                           [core](bool shown) { core->follow_detail(shown); });
        if (opts.content_list && !core->content_mode) {
            zub_reactive::bind(
                [core] {
                    const std::string key = core->selection.read();
                    return core->options.detail_shown->get() && core->presentation_signal->get() == NavPresentation::Split
                        && !key.empty() && core->uses_content_list(key);
                },
                [core](bool vote) {
                    if (vote == core->vote)
                        return;
                    core->vote = vote;
                    core->host.vote_guard(vote);
                });
        }
    }

    if (a.represent == Support::Native && a.split == Support::Native && choice.automatic) {
        zub_reactive::bind_seeded(
            choice.selector,
            [core] {
                NavAnswers answers = core->answers;
                answers.represent = Support::Native;
                return base_presentation(answers, core->style, std::nullopt,
                                         zub_core::ambient::window_size_class(core->window));
            },
            [core](NavPresentation next) {
                with_tree([&](TreeOps& t) {
                    t.patch(core->node, props::NavPatch { props::NavPatch::Present { next } }, false);
                    t.mark_layout_dirty();
                    t.layout_if_needed();
                });
                core->apply_presentation(next);
            });
    } else if (a.represent == Support::Emulated) {
        cx.on(node, [core](const zub_spec::Event& event) {
            const auto* changed = event.get_if<zub_spec::events::PresentationChanged>();
            if (!changed || changed->presentation > 3)
                return;
            core->apply_presentation(static_cast<NavPresentation>(changed->presentation));
            with_tree([](TreeOps& t) {
                t.mark_layout_dirty();
                t.layout_if_needed();
            });
        });
    }

    zub_reactive::bind([core] { return core->items->derive(); }, [core](NavRows derived) { core->apply_rows(derived); });

    if (opts.progress) {
        ProgressSource progress = opts.progress;
        zub_reactive::bind(
            [core, progress] {
                const std::uint64_t revision = core->rows_revision->get();
                std::vector<zub_spec::props::ItemProgress> list;
                for (const auto& [key, fraction] : progress()) {
                    std::optional<std::size_t> row = core->index_of(key);
                    if (!row)
                        continue;
                    zub_spec::props::ItemProgress entry;
                    entry.item = *row;
                    std::optional<double> f = progress_fraction(fraction);
                    entry.kind = f ? zub_spec::props::ItemProgress::Kind::Fraction
                                   : zub_spec::props::ItemProgress::Kind::Indeterminate;
                    entry.value = f.value_or(0);
                    list.push_back(entry);
                }
                return std::make_pair(revision, std::move(list));
            },
            [core](std::pair<std::uint64_t, std::vector<zub_spec::props::ItemProgress>> sent) {
                if (!core->sidebar_node)
                    return;
                with_tree([&](TreeOps& t) {
                    t.patch(*core->sidebar_node, props::NavMenuPatch { props::NavMenuPatch::Progress { std::move(sent.second) } },
                            false);
                });
            });
    }

    cx.on(node, [core](const zub_spec::Event& event) {
        if (const auto* route = event.get_if<zub_spec::events::Navigate>()) {
            zub_core::nav::navigate(route->route);
        } else if (const auto* back = event.get_if<zub_spec::events::Back>()) {
            core->on_back(back->flag);
        }
    });

    if (opts.routed)
        register_route_level(core);

    if (opts.persist_key) {
        zub_reactive::bind([port = core->selection] { return port.read(); },
                           [key = *opts.persist_key](std::string text) { zub_core::nav::nav_store_save(key, text); });
    }
    return node;
}

} // namespace zub_pieces::nav

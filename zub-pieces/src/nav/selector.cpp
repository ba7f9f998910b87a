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
#include <zub_reactive/flush.hpp>
#include <zub_reactive/reaction.hpp>

namespace zub_pieces::nav {

namespace props = zub_spec::props;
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

std::size_t SelectorCore::build_page(std::size_t i, const std::string& key, Show show)
{
    const bool single = !all_pages(presentation());
    const std::string title = titles[i];
    std::optional<sources::TextSource> title_source = items->static_title(key);

    BuildCx cx(node);
    RNode page = nav_page(cx, props::NavPageProps { title, props::Pane::Content }, host.page_sizes);
    if (single) {
        host.back_listeners->push_back(BackListener([port = selection](bool) { port.write(""); }));
        // FIXME: the description's push carries no immersive flag, so
        // immersive destinations are pushed like any other.
        patch(props::NavPatch { props::NavPatch::Push { title } });
    }
    zub_reactive::Scope page_scope = owner.create_child();
    page_scope.enter([&] {
        AnyPiece piece = items->build_page(key);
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
        select_sidebar_row(std::nullopt);
        return;
    }
    std::optional<std::size_t> i = index_of(key);
    if (!i) {
        select_sidebar_row(std::nullopt);
        return;
    }
    for (std::size_t n = 0; n < resident.size(); ++n) {
        if (resident[n].key != key)
            continue;
        patch(props::NavPatch { props::NavPatch::Select { n } });
        relayout();
        current_key = key;
        select_sidebar_row(*i);
        return;
    }
    build_page(*i, key, Show::Select);
    current_key = key;
    select_sidebar_row(*i);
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
            host.back_listeners->push_back(BackListener([port = selection](bool) { port.write(""); }));
        relayout();
    }
    if (next == NavPresentation::Stack)
        return;
    if (selection.peek().empty() && !keys.empty())
        selection.write(keys.front());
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
}

void SelectorCore::on_back(bool flag)
{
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
    level.back = [core] {
        if (core->selection.peek().empty())
            return false;
        core->selection.write("");
        return true;
    };
    level.top = [core] { return core->selection.peek(); };
    level.segments = [core] {
        std::string key = core->selection.peek();
        return key.empty() ? std::vector<std::string> {} : std::vector<std::string> { std::move(key) };
    };
    register_route_surface(std::move(level));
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

    props::NavProps node_props;
    node_props.title = title;
    node_props.presentation = choice.node;
    node_props.document = opts.document_mode;
    // FIXME: the node's record has no automatic or sidebar-toggle field; the
    // toolkit learns of both from the presentation patches and the toolbar.
    auto layout = std::make_shared<zub_core::layout::NavLayout>(
        core->host.page_sizes, core->presentation_cell, std::make_shared<std::optional<RNode>>(),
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

    BuildCx host_cx(node);
    const RNode sidebar_page = nav_page(host_cx, props::NavPageProps { title, props::Pane::Sidebar }, core->host.page_sizes);
    core->sidebar_page = sidebar_page;

    zub_core::toolbar::with_page_in(sidebar_page, PageGate {}, zub_spec::ToolbarColumn { 1 }, core->window, [&] {
        if (toggle && zub_core::tree::capability(Cap::Toolbar) != Support::Unsupported)
            toolbar::contribute(zub_core::toolbar::current_chrome(), toolbar::into_source(toolbar::sidebar_toggle_item(node)));
        for (toolbar::ToolbarSource& source : opts.toolbar)
            toolbar::contribute(zub_core::toolbar::current_chrome(), std::move(source));
    });
    opts.toolbar.clear();

    // A toolkit that composes row drags gets the composed list for drag rules.
    const Support reorder = zub_core::tree::capability(Cap::NavReorder);
    with_nav_host(core->host, [&] {
        BuildCx sidebar_cx(sidebar_page);
        if (opts.sections)
            zub_core::build::build(section_sidebar(core->selection, core->items, *opts.sections, opts.section_callback,
                                                   opts.progress),
                                   sidebar_cx);
        else if (opts.drag && reorder == Support::Emulated)
            zub_core::build::build(reorder_sidebar(core->selection, core->items, *opts.drag, opts.progress), sidebar_cx);
        else
            detail::build_row_list(core, rows, sidebar_cx);
    });

    if (choice.selector != NavPresentation::Stack && core->selection.peek().empty() && !rows.keys.empty())
        core->selection.write(rows.keys.front());
    if (all_pages(choice.selector))
        core->show_all_pages();

    zub_reactive::bind([port = core->selection] { return port.read(); },
                       [core](std::string key) { core->show_page(key); });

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

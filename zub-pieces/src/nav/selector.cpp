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
    core->set_keys(rows.keys);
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

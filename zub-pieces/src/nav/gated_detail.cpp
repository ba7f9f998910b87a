#include <zub_pieces/nav/gated_detail.hpp>

#include <zub_core/ambient/ambient.hpp>
#include <zub_core/layout/navigation.hpp>
#include <zub_core/nav/controller.hpp>
#include <zub_core/nav/navigate.hpp>
#include <zub_core/toolbar/page_context.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/tree_ops.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>

namespace zub_pieces::nav {

namespace props = zub_spec::props;
using decorators::Decorated;
using decorators::GrowAxis;
using zub_core::tree::TreeOps;
using zub_core::tree::with_tree;

std::string GatedDetail::current_title() const
{
    if (detail_title && shown.get())
        return detail_title->resolve();
    if (list_title)
        return list_title->resolve();
    return title;
}

namespace {

void relayout()
{
    with_tree([](TreeOps& t) {
        t.mark_layout_dirty();
        t.layout_if_needed();
    });
}

AnyPiece empty_piece()
{
    return AnyPiece(zub_core::build::PieceFn([](BuildCx& cx) { return zub_core::build::build_absent(cx); }));
}

AnyPiece grown(AnyPiece piece) { return Decorated(std::move(piece)).grow(GrowAxis::Both).any(); }

AnyPiece list_of(const GatedDetail& gate) { return gate.list ? gate.list() : empty_piece(); }

struct DetailLayer {
    zub_reactive::Scope scope;
    RNode page;
};

struct Wiring {
    GatedDetail gate;
    NavHostCx host;
    zub_reactive::Scope scope;
    RNode window;
    std::optional<DetailLayer> layer;
    // Detail pages the toolkit already popped itself.
    std::uint64_t skip_pops = 0;
    BackListener listener;

    Wiring(GatedDetail g, NavHostCx h) : gate(std::move(g)), host(std::move(h)) {}

    void push()
    {
        const std::string title = gate.detail_title ? gate.detail_title->initial() : gate.title;
        BuildCx host_cx(host.node);
        RNode page = nav_page(host_cx, props::NavPageProps { title, props::Pane::Content }, host.page_sizes);
        host.back_listeners->push_back(listener);
        zub_reactive::Scope child = scope.enter([&] { return scope.create_child(); });
        child.enter([&] {
            AnyPiece piece = gate.items ? gate.items->build_page(gate.key) : empty_piece();
            with_nav_host(host, [&] {
                return zub_core::toolbar::with_page_in(page, PageGate {}, zub_spec::ToolbarColumn { 3 }, window, [&] {
                    BuildCx page_cx(page);
                    return zub_core::build::build(grown(std::move(piece)), page_cx);
                });
            });
        });
        const bool immersive = gate.items && gate.items->immersive_of(gate.key);
        with_tree([&](TreeOps& t) { t.patch(host.node, props::NavPatch { props::NavPatch::Push { title, immersive } }, false); });
        relayout();
        layer = DetailLayer { child, page };
    }

    // Takes the detail level away; `tree` false when the host's node is gone.
    void pop(bool tree)
    {
        std::optional<DetailLayer> taken = std::move(layer);
        layer.reset();
        if (!taken)
            return;
        if (taken->scope.is_alive())
            taken->scope.dispose();
        if (!tree)
            return;
        if (skip_pops > 0)
            --skip_pops;
        else
            with_tree([&](TreeOps& t) { t.patch(host.node, props::NavPatch { props::NavPatch::Pop {} }, false); });
        if (!host.back_listeners->empty())
            host.back_listeners->pop_back();
        host.page_sizes->erase(taken->page);
        with_tree([&](TreeOps& t) { t.remove_subtree(taken->page); });
        relayout();
    }

    void apply(bool shown)
    {
        if (!shown)
            pop(true);
        else if (!layer)
            push();
    }
};

// The frame of the page being built, when there is one.
template <class F>
RNode within_current_page(PageGate gate, F&& body)
{
    const zub_core::toolbar::Chrome chrome = zub_core::toolbar::current_chrome();
    if (chrome.kind != zub_core::toolbar::Chrome::Kind::Page)
        return std::forward<F>(body)();
    return zub_core::toolbar::with_page_in(chrome.node, std::move(gate), zub_spec::ToolbarColumn { 2 },
                                           zub_core::toolbar::current_page_window(), std::forward<F>(body));
}

} // namespace

void wire_gated_detail(const GatedDetail& gate, NavHostCx host)
{
    auto wiring = std::make_shared<Wiring>(gate, std::move(host));
    wiring->scope = zub_reactive::Scope::current();
    wiring->window = zub_core::toolbar::window_being_built();
    std::weak_ptr<Wiring> weak = wiring;
    wiring->listener = BackListener([weak](bool popped_natively) {
        auto live = weak.lock();
        if (!live)
            return;
        if (popped_natively)
            ++live->skip_pops;
        live->gate.shown.set(false);
    });

    zub_reactive::bind([shown = gate.shown] { return shown.get(); }, [wiring](bool shown) { wiring->apply(shown); });

    const std::string seed = zub_reactive::untrack([&] { return wiring->gate.current_title(); });
    zub_reactive::bind_seeded(
        seed, [weak] {
            auto live = weak.lock();
            return live ? live->gate.current_title() : std::string();
        },
        [weak](std::string title) {
            auto live = weak.lock();
            if (!live)
                return;
            with_tree([&](TreeOps& t) {
                t.patch(live->host.node, props::NavPatch { props::NavPatch::SetTitle { std::move(title) } }, false);
            });
        });

    // The detail level only ever goes back to its list.
    zub_core::nav::NavController level;
    level.open = [shown = gate.shown](std::string_view segment) {
        if (!segment.empty() || !shown.get_untracked())
            return false;
        shown.set(false);
        return true;
    };
    level.back = [shown = gate.shown] {
        if (!shown.get_untracked())
            return false;
        shown.set(false);
        return true;
    };
    level.top = [] { return std::string(); };
    level.accept = [](std::string_view) { return false; };
    level.segments = [] { return std::vector<std::string> {}; };
    register_route_surface(std::move(level));

    wiring->scope.on_cleanup([wiring] {
        const bool exists = zub_core::tree::try_with_tree([&](TreeOps& t) {
                                return t.node_exists(wiring->host.node) && t.node_kind(wiring->host.node).has_value();
                            }).value_or(false);
        wiring->pop(exists);
    });
}

AnyPiece gated_detail_merged(GatedDetail gate)
{
    return AnyPiece(zub_core::build::PieceFn([gate = std::move(gate)](BuildCx& cx) mutable {
        const PageGate list_gate = within_page_gate(list_layer_gate(std::nullopt, gate.shown, std::nullopt));
        RNode list = with_nav_host(gate.host, [&] {
            return within_current_page(list_gate, [&] { return zub_core::build::build(grown(list_of(gate)), cx); });
        });
        wire_gated_detail(gate, gate.host);
        return list;
    }));
}

AnyPiece gated_detail_nested(GatedDetail gate)
{
    return AnyPiece(zub_core::build::PieceFn([gate = std::move(gate)](BuildCx& cx) mutable {
        NavHostCx own;
        props::NavProps node_props;
        node_props.title = gate.title;
        node_props.presentation = NavPresentation::Stack;
        zub_core::layout::Flex flex;
        flex.grows_horizontally = true;
        flex.grows_vertically = true;
        RNode node = cx.native("zub.nav", node_props,
                               std::make_shared<zub_core::layout::NavLayout>(zub_core::layout::NavLayout::stack(own.page_sizes)),
                               flex, true);
        own.node = node;
        BuildCx host_cx(node);
        RNode list_page = nav_page(host_cx, props::NavPageProps { gate.title, props::Pane::Content }, own.page_sizes);
        const PageGate list_gate = within_page_gate(list_layer_gate(std::nullopt, gate.shown, std::nullopt));
        with_nav_host(own, [&] {
            return zub_core::toolbar::with_page_in(list_page, list_gate, zub_spec::ToolbarColumn { 2 },
                                                   zub_core::toolbar::current_page_window(), [&] {
                                                       BuildCx list_cx(list_page);
                                                       return zub_core::build::build(grown(list_of(gate)), list_cx);
                                                   });
        });
        for (const toolbar::ToolbarSource& source : gate.toolbar)
            toolbar::contribute(zub_core::toolbar::Chrome::page(list_page), source);
        cx.on(node, [own](const zub_spec::Event& event) {
            if (const auto* route = event.get_if<zub_spec::events::Navigate>()) {
                zub_core::nav::navigate(route->route);
            } else if (const auto* back = event.get_if<zub_spec::events::Back>()) {
                if (own.back_listeners->empty())
                    return;
                BackListener last = own.back_listeners->back();
                last(back->flag);
            }
        });
        wire_gated_detail(gate, own);
        return node;
    }));
}

AnyPiece gated_detail_piece(GatedDetail gate, zub_reactive::Signal<NavPresentation> presentation, RNode window)
{
    auto nested = [presentation, window] {
        const NavPresentation shown = presentation.get();
        if (shown == NavPresentation::Split || shown == NavPresentation::Stack)
            return false;
        const std::optional<zub_spec::SizeClass> size = zub_core::ambient::window_size_class(window);
        return !size || size->width == zub_spec::WidthClass::Compact;
    };
    auto shared = std::make_shared<const GatedDetail>(std::move(gate));
    return AnyPiece::make(structure::when(nested, [shared] { return gated_detail_nested(*shared); }).otherwise([shared] {
        return gated_detail_merged(*shared);
    }));
}

} // namespace zub_pieces::nav

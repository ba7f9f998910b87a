#include <zub_pieces/nav/host.hpp>
#include <zub_pieces/nav/route.hpp>

#include <unordered_map>

#include <zub_core/layout/pass_through.hpp>
#include <zub_core/nav/controller.hpp>
#include <zub_core/nav/navigate.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/tree_ops.hpp>
#include <zub_reactive/scope.hpp>

namespace zub_pieces::nav {

namespace props = zub_spec::props;
using zub_core::tree::TreeOps;
using zub_core::tree::with_tree;

namespace {

struct NavSlots {
    std::vector<std::optional<NavHostCx>> hosts;
    std::uint64_t next_cover_layer = 1;
    std::unordered_map<std::size_t, std::size_t> routed_one_of_n;
};

NavSlots& slots()
{
    thread_local NavSlots s;
    return s;
}

} // namespace

// ---- Routes

bool navigate(std::string_view route) { return zub_core::nav::navigate(route); }

std::string current_route() { return zub_core::nav::current_route().value_or(std::string()); }

std::optional<std::string> route_param(std::string_view key) { return zub_core::nav::route_param(key); }

std::shared_ptr<const zub_core::nav::RoutePairs> route_params() { return zub_core::nav::route_params(); }

bool RoutePath::navigate() const { return nav::navigate(to_route()); }

// ---- Hosts

void NavHostCx::vote_guard(bool on) const
{
    const std::uint64_t old_count = *votes;
    const std::uint64_t new_count = on ? old_count + 1 : (old_count == 0 ? 0 : old_count - 1);
    *votes = new_count;
    if ((old_count == 0) == (new_count == 0))
        return;
    const bool active = new_count != 0;
    with_tree([&](TreeOps& t) { t.patch(node, props::NavPatch { props::NavPatch::HostVote { active } }, false); });
}

std::optional<NavHostCx> current_nav_host()
{
    const auto& hosts = slots().hosts;
    if (hosts.empty())
        return std::nullopt;
    return hosts.back();
}

std::size_t nav_host_depth() { return slots().hosts.size(); }

namespace detail {

void push_nav_host(std::optional<NavHostCx> host) { slots().hosts.push_back(std::move(host)); }

void pop_nav_host()
{
    auto& hosts = slots().hosts;
    if (!hosts.empty())
        hosts.pop_back();
}

} // namespace detail

// ---- Page context

PageContext PageContext::current()
{
    namespace tb = zub_core::toolbar;
    return PageContext { tb::current_page_window(), tb::current_page_gate(), tb::current_chrome(),
                         tb::current_page_column() };
}

AnyPiece PageContext::enter(Slot slot, AnyPiece piece)
{
    return AnyPiece(zub_core::build::PieceFn([slot = std::move(slot), piece = std::move(piece)](BuildCx& cx) mutable {
        std::optional<PageContext> context = slot ? *slot : std::nullopt;
        if (!context || context->chrome.kind == zub_core::toolbar::Chrome::Kind::Window)
            return std::move(piece).build(cx);
        return zub_core::toolbar::with_page_in(context->chrome.node, context->gate, context->column, context->window,
                                               [&] { return std::move(piece).build(cx); });
    }));
}

// ---- Pages

RNode nav_page(BuildCx& cx, props::NavPageProps page_props, PaneSizes page_sizes)
{
    RNode page = cx.native("zub.nav_page", std::move(page_props), std::make_shared<zub_core::layout::PassThrough>(),
                           zub_core::layout::Flex {}, false);
    cx.on(page, [page, page_sizes](const zub_spec::Event& event) {
        const auto* resized = event.get_if<zub_spec::events::Resized>();
        if (!resized || !page_sizes)
            return;
        auto it = page_sizes->find(page);
        if (it != page_sizes->end() && it->second.width == resized->width && it->second.height == resized->height)
            return;
        (*page_sizes)[page] = zub_geometry::Size { resized->width, resized->height };
        with_tree([&](TreeOps& t) {
            t.mark_needs_measure(page);
            t.mark_layout_dirty();
            t.layout_if_needed();
        });
    });
    return page;
}

// ---- Gates

PageGate list_layer_gate(std::optional<zub_reactive::Signal<bool>> active,
                         std::optional<zub_reactive::AnyBinding<bool>> detail_shown,
                         std::optional<zub_reactive::Signal<NavPresentation>> presentation)
{
    return PageGate([active, detail_shown, presentation] {
        bool is_active = true;
        if (active)
            is_active = active->try_with([](const bool& v) { return v; }).value_or(false);
        if (!is_active)
            return false;
        if (presentation) {
            auto shown = presentation->try_with([](const NavPresentation& p) { return p; });
            if (shown && *shown == NavPresentation::Split)
                return true;
        }
        if (!detail_shown)
            return true;
        auto value = detail_shown->try_get();
        return !value || !*value;
    });
}

PageGate within_page_gate(PageGate gate)
{
    PageGate page_gate = zub_core::toolbar::current_page_gate();
    if (!page_gate)
        return gate;
    return PageGate([page_gate, gate] {
        if (!page_gate())
            return false;
        return !gate || gate();
    });
}

RNode with_document_active(PageActive predicate, RNode chrome_node, PageGate gate, RNode window, AnyPiece piece,
                           BuildCx& cx)
{
    std::optional<PageActive> kept = detail::take_page_active();
    detail::push_page_active(std::move(predicate));
    struct Restore {
        std::optional<PageActive> kept;
        ~Restore()
        {
            detail::pop_page_active();
            if (kept)
                detail::push_page_active(std::move(*kept));
        }
    } restore { std::move(kept) };
    return zub_core::toolbar::with_page_in(chrome_node, std::move(gate), zub_spec::ToolbarColumn { 3 }, window,
                                           [&] { return std::move(piece).build(cx); });
}

void register_route_surface_in_layer(std::shared_ptr<std::uint64_t> layer, std::uint64_t depth,
                                     zub_core::nav::NavController level)
{
    auto pages = std::make_shared<const std::vector<PageActive>>(detail::page_active_snapshot());
    level.layer = [layer] { return *layer; };
    level.active = [pages] { return all_pages_active(*pages); };
    level.depth = static_cast<std::uint32_t>(nav_host_depth() + depth);
    zub_core::nav::NavToken token = zub_core::nav::register_nav(std::move(level));
    zub_reactive::Scope::current().on_cleanup([token] { zub_core::nav::unregister_nav(token); });
}

void register_route_surface(zub_core::nav::NavController level)
{
    NavLayer layer = zub_reactive::Scope::current().use_context<NavLayer>().value_or(NavLayer {});
    register_route_surface_in_layer(layer.layer, layer.depth, std::move(level));
}

std::uint64_t take_cover_layer() { return slots().next_cover_layer++; }

std::size_t note_routed_one_of_n()
{
    NavSlots& s = slots();
    return ++s.routed_one_of_n[s.hosts.size()];
}

} // namespace zub_pieces::nav

#include <zub_pieces/nav/stack.hpp>

#include <memory>

#include <zub_core/layout/navigation.hpp>
#include <zub_core/nav/controller.hpp>
#include <zub_core/nav/navigate.hpp>
#include <zub_core/nav/requests.hpp>
#include <zub_core/toolbar/page_context.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/tree_ops.hpp>
#include <zub_pieces/nav/host.hpp>
#include <zub_reactive/reaction.hpp>

namespace zub_pieces::nav {

namespace props = zub_spec::props;
using zub_core::tree::TreeOps;
using zub_core::tree::with_tree;

namespace {

struct StackEntry {
    std::string key;
    zub_reactive::Scope scope;
    RNode page;
};

struct StackState {
    StackOptions options;
    PathPort path;
    zub_reactive::Scope owner;
    RNode window;
    NavHostCx host;
    bool nested = false;
    PageGate outer_gate;
    std::optional<zub_reactive::Signal<std::size_t>> level;
    std::vector<StackEntry> entries;
    std::uint64_t skip_pops = 0;
    bool voting = false;
    std::optional<std::vector<std::string>> previous;
    BackListener listener;
    zub_base::SharedFunction<void()> pop;
    zub_base::SharedFunction<void()> back;

    StackState(StackOptions opts, PathPort port) : options(std::move(opts)), path(std::move(port)) {}

    PageGate page_gate(std::size_t index) const
    {
        return PageGate([outer = outer_gate, level = *level, index] {
            if (outer && !outer())
                return false;
            return level.get() == index;
        });
    }

    void release_top(bool dispose_scope)
    {
        StackEntry entry = std::move(entries.back());
        entries.pop_back();
        if (skip_pops > 0)
            --skip_pops;
        else
            with_tree([&](TreeOps& t) { t.patch(host.node, props::NavPatch { props::NavPatch::Pop {} }, false); });
        if (dispose_scope && entry.scope.is_alive())
            entry.scope.dispose();
        host.page_sizes->erase(entry.page);
        with_tree([&](TreeOps& t) { t.remove_subtree(entry.page); });
        if (!host.back_listeners->empty())
            host.back_listeners->pop_back();
    }

    void apply(const std::vector<std::string>& next)
    {
        if (previous && *previous == next)
            return;
        std::size_t k = 0;
        while (k < entries.size() && k < next.size() && entries[k].key == next[k])
            ++k;
        while (entries.size() > k)
            release_top(true);
        for (std::size_t i = k; i < next.size(); ++i) {
            const std::string title = path.title(next[i]);
            BuildCx host_cx(host.node);
            RNode page = nav_page(host_cx, props::NavPageProps { title, props::Pane::Content }, host.page_sizes);
            zub_reactive::Scope scope = owner.create_child();
            scope.enter([&] {
                AnyPiece piece = options.destination
                    ? options.destination(next[i])
                    : AnyPiece(zub_core::build::PieceFn([](BuildCx& cx) { return zub_core::build::build_absent(cx); }));
                with_nav_host(host, [&] {
                    return zub_core::toolbar::with_page_in(page, page_gate(i + 1), zub_spec::ToolbarColumn { 3 }, window, [&] {
                        BuildCx page_cx(page);
                        return std::move(piece).build(page_cx);
                    });
                });
            });
            with_tree([&](TreeOps& t) { t.patch(host.node, props::NavPatch { props::NavPatch::Push { title, false } }, false); });
            host.back_listeners->push_back(listener);
            entries.push_back(StackEntry { next[i], scope, page });
        }
        level->set(next.size());
        if (options.back_interceptor && voting != !entries.empty()) {
            voting = !entries.empty();
            host.vote_guard(voting);
        }
        with_tree([](TreeOps& t) {
            t.mark_layout_dirty();
            t.layout_if_needed();
        });
        previous = next;
    }
};

} // namespace

RNode build_stack(StackOptions options, PathPort path, BuildCx& cx)
{
    auto state = std::make_shared<StackState>(std::move(options), std::move(path));
    StackState& s = *state;
    s.owner = zub_reactive::Scope::current();
    s.window = zub_core::toolbar::window_being_built();
    const std::string title = s.options.title.initial();
    s.outer_gate = zub_core::toolbar::current_page_gate();
    s.level = zub_reactive::Signal<std::size_t>::create(0);

    if (s.options.persist_key && !zub_core::nav::has_launch_deeplink()) {
        if (std::optional<std::string> stored = zub_core::nav::nav_store_load(*s.options.persist_key)) {
            // A segment the route type does not know abandons the whole restore.
            static_cast<void>(s.path.write(zub_core::nav::parse_route(*stored).segments));
        }
    }

    std::optional<NavHostCx> enclosing = current_nav_host();
    s.nested = enclosing && !*enclosing->split;
    std::weak_ptr<StackState> weak = state;
    s.pop = [weak] {
        auto live = weak.lock();
        if (!live)
            return;
        std::vector<std::string> keys = live->path.peek();
        if (keys.empty())
            return;
        keys.pop_back();
        live->path.write(keys);
    };
    s.back = [weak] {
        auto live = weak.lock();
        if (!live || live->path.peek().empty())
            return;
        if (live->options.back_interceptor && live->options.back_interceptor(live->pop))
            return;
        live->pop();
    };
    s.listener = BackListener([weak](bool done_natively) {
        auto live = weak.lock();
        if (!live)
            return;
        if (done_natively) {
            // The toolkit popped its page itself: the next release sends no pop.
            ++live->skip_pops;
            live->pop();
        } else {
            live->back();
        }
    });

    RNode node;
    if (!s.nested) {
        NavHostCx own;
        props::NavProps node_props;
        node_props.title = title;
        node_props.content_list_shown = true;
        node_props.presentation = NavPresentation::Stack;
        zub_core::layout::Flex flex;
        flex.grows_horizontally = true;
        flex.grows_vertically = true;
        node = cx.native("zub.nav", node_props,
                         std::make_shared<zub_core::layout::NavLayout>(zub_core::layout::NavLayout::stack(own.page_sizes)),
                         flex, true);
        own.node = node;
        s.host = own;
        BuildCx host_cx(node);
        RNode root_page = nav_page(host_cx, props::NavPageProps { title, props::Pane::Content }, s.host.page_sizes);
        with_nav_host(s.host, [&] {
            return zub_core::toolbar::with_page_gated(root_page, s.page_gate(0), zub_spec::ToolbarColumn { 3 }, [&] {
                BuildCx root_cx(root_page);
                return std::move(s.options.root).build(root_cx);
            });
        });
        for (toolbar::ToolbarSource& source : s.options.toolbar)
            toolbar::contribute(zub_core::toolbar::Chrome::page(root_page), std::move(source));
    } else {
        s.host = *enclosing;
        node = with_nav_host(s.host, [&] { return std::move(s.options.root).build(cx); });
        for (toolbar::ToolbarSource& source : s.options.toolbar)
            toolbar::contribute(zub_core::toolbar::current_chrome(), std::move(source));
    }
    s.options.toolbar.clear();

    zub_reactive::bind([state] { return state->path.read(); }, [state](std::vector<std::string> next) { state->apply(next); });

    zub_reactive::bind(
        [state]() -> std::optional<std::string> {
            std::vector<std::string> keys = state->path.read();
            if (keys.empty())
                return std::nullopt;
            return state->path.title(keys.back());
        },
        [state](std::optional<std::string> top) {
            if (!top || state->host.back_listeners->empty())
                return;
            // Only while the stack owns the top of its host.
            if (!state->host.back_listeners->back().shares_with(state->listener))
                return;
            with_tree([&](TreeOps& t) { t.patch(state->host.node, props::NavPatch { props::NavPatch::SetTitle { *top } }, false); });
        });

    if (!s.nested && s.options.title.is_dynamic()) {
        zub_reactive::bind_seeded(
            std::make_pair(title, true),
            [state] { return std::make_pair(state->options.title.resolve(), state->path.read().empty()); },
            [state](std::pair<std::string, bool> now) {
                if (!now.second)
                    return;
                with_tree([&](TreeOps& t) {
                    t.patch(state->host.node, props::NavPatch { props::NavPatch::SetTitle { now.first } }, false);
                });
            });
    }

    if (s.options.persist_key) {
        zub_reactive::bind([state] { return zub_core::nav::encode_route(state->path.read(), {}); },
                           [key = *s.options.persist_key](std::string text) { zub_core::nav::nav_store_save(key, text); });
    }

    if (!s.nested) {
        cx.on(node, [state](const zub_spec::Event& event) {
            if (const auto* route = event.get_if<zub_spec::events::Navigate>()) {
                zub_core::nav::navigate(route->route);
            } else if (const auto* back = event.get_if<zub_spec::events::Back>()) {
                if (state->host.back_listeners->empty())
                    return;
                BackListener last = state->host.back_listeners->back();
                last(back->flag);
            }
        });
    } else {
        s.owner.on_cleanup([state] {
            const bool exists = zub_core::tree::try_with_tree([&](TreeOps& t) { return t.node_kind(state->host.node).has_value(); })
                                    .value_or(false);
            if (!exists) {
                state->entries.clear();
                return;
            }
            if (state->voting) {
                state->voting = false;
                state->host.vote_guard(false);
            }
            while (!state->entries.empty())
                state->release_top(false);
            with_tree([](TreeOps& t) {
                t.mark_layout_dirty();
                t.layout_if_needed();
            });
        });
    }

    // The navigation level.
    zub_core::nav::NavController level;
    level.open = [weak](std::string_view segment) {
        auto live = weak.lock();
        if (!live || !segment.empty())
            return false;
        if (live->path.peek().empty())
            return false;
        live->path.write({});
        return true;
    };
    level.back = [weak] {
        auto live = weak.lock();
        if (!live || live->path.peek().empty())
            return false;
        live->back();
        return true;
    };
    level.top = [weak] {
        auto live = weak.lock();
        if (!live)
            return std::string();
        std::vector<std::string> keys = live->path.peek();
        return keys.empty() ? std::string() : keys.back();
    };
    level.accept = [weak](std::string_view segment) {
        auto live = weak.lock();
        if (!live)
            return false;
        std::vector<std::string> keys = live->path.peek();
        keys.emplace_back(segment);
        return live->path.write(keys);
    };
    level.segments = [weak] {
        auto live = weak.lock();
        return live ? live->path.peek() : std::vector<std::string> {};
    };
    register_route_surface(std::move(level));
    return node;
}

} // namespace zub_pieces::nav

#include <zub_pieces/nav/back.hpp>

#include <optional>
#include <vector>

#include <zub_core/nav/controller.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>

namespace zub_pieces::nav {

namespace {

using PageStack = std::vector<PageActive>;

// The page-active predicates of the pages being built, innermost last.
PageStack& page_active_stack()
{
    thread_local PageStack stack;
    return stack;
}

bool all_active(const PageStack& pages)
{
    for (const PageActive& active : pages) {
        if (!active())
            return false;
    }
    return true;
}

} // namespace

namespace detail {

void push_page_active(PageActive predicate) { page_active_stack().push_back(std::move(predicate)); }

void pop_page_active()
{
    PageStack& stack = page_active_stack();
    if (!stack.empty())
        stack.pop_back();
}

std::optional<PageActive> take_page_active()
{
    PageStack& stack = page_active_stack();
    if (stack.empty())
        return std::nullopt;
    PageActive top = std::move(stack.back());
    stack.pop_back();
    return top;
}

std::vector<PageActive> page_active_snapshot() { return page_active_stack(); }

} // namespace detail

bool all_pages_active(const std::vector<PageActive>& pages) { return all_active(pages); }

zub_reactive::NodeKey install_back_handler(RNode node, canvas::Reactive<bool> enabled,
                                           zub_base::SharedFunction<void()> action)
{
    zub_reactive::Scope scope = zub_reactive::Scope::current();
    // Outside every cover the handler stays at layer 0.
    std::shared_ptr<std::uint64_t> layer = scope.use_context<NavLayer>().value_or(NavLayer {}).layer;
    auto pages = std::make_shared<const PageStack>(page_active_stack());

    zub_core::nav::BackHandler handler;
    handler.node = node;
    handler.layer = [layer] { return *layer; };
    handler.active = [pages] { return all_active(*pages); };
    handler.wants = [enabled] { return enabled.get_untracked(); };
    handler.run = [action] { action(); };
    zub_core::nav::NavToken token = zub_core::nav::register_back_handler(std::move(handler));
    scope.on_cleanup([token] { zub_core::nav::unregister_nav(token); });

    return zub_reactive::create_reaction(
        [pages, enabled = std::move(enabled), last = std::optional<bool>()]() mutable {
            bool wanted = all_active(*pages) && enabled.get();
            if (last == wanted)
                return;
            last = wanted;
            zub_reactive::untrack([] { zub_core::nav::sync_system_back(); });
        },
        zub_reactive::EFFECT_CLASS);
}

bool nav_back() { return zub_core::nav::nav_back(); }

} // namespace zub_pieces::nav

#include <zub_core/edit/edit.hpp>

#include <algorithm>
#include <utility>
#include <vector>

#include <zub_core/menu/menu.hpp>
#include <zub_core/toolbar/page_context.hpp>
#include <zub_core/toolbar/toolbar.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_spec/props.hpp>

#include "tree/seams.hpp"
#include "tree/thread_state.hpp"
#include "tree/tls_root.hpp"

namespace zub_core {

namespace {

struct EditState {
    std::optional<EditHandler> edit_invoke;
    std::optional<UndoHandler> undo_invoke;
    std::vector<std::pair<tree::RNode, tree::RNode>> search_hosts; // (window, host)
};

EditState& state() { return detail::ThreadState<EditState>::get("zub_core"); }

tree::RNode focused_root()
{
    if (auto window = tree::seams::focused_window())
        return *window;
    return tree::with_tree([](tree::TreeOps& t) { return t.root_node(); });
}

} // namespace

std::uint64_t edit_action_id(zub_spec::EditOp op)
{
    auto index = static_cast<std::size_t>(op);
    std::uint64_t& slot = tree::tls_root().edit_action_ids.at(index);
    if (slot != 0)
        return slot;
    std::uint64_t id = menu::register_menu_action([op] { invoke_edit(op); });
    tree::tls_root().edit_action_ids.at(index) = id;
    return id;
}

std::uint64_t undo_action_id(bool redo)
{
    std::size_t index = redo ? 1 : 0;
    std::uint64_t slot = tree::tls_root().undo_action_ids.at(index);
    if (slot != 0)
        return slot;
    std::uint64_t id = menu::register_menu_action([redo] { invoke_undo(redo); });
    tree::tls_root().undo_action_ids.at(index) = id;
    return id;
}

bool invoke_edit(zub_spec::EditOp op)
{
    std::optional<EditHandler> handler = state().edit_invoke;
    if (!handler)
        return false;
    zub_reactive::batch([&] { (*handler)(op); });
    return true;
}

bool invoke_undo(bool redo)
{
    std::optional<UndoHandler> handler = state().undo_invoke;
    if (!handler)
        return false;
    zub_reactive::batch([&] { (*handler)(redo); });
    return true;
}

void dispatch_edit_invoke(zub_spec::EditOp op) { invoke_edit(op); }
void dispatch_undo_invoke(bool redo) { invoke_undo(redo); }

void set_undo_handler(UndoHandler handler)
{
    std::optional<UndoHandler> replaced = std::move(state().undo_invoke);
    if (handler)
        state().undo_invoke = std::move(handler);
    else
        state().undo_invoke.reset();
}

void handle_route_request(std::string_view route) { tree::seams::apply_route_request(route); }

void register_search_host(tree::RNode host)
{
    tree::RNode window = toolbar::current_page_window();
    auto& hosts = state().search_hosts;
    std::erase_if(hosts, [&](const auto& entry) { return entry.second == host; });
    hosts.emplace_back(window, host);
}

void unregister_search_host(tree::RNode host)
{
    std::erase_if(state().search_hosts, [&](const auto& entry) { return entry.second == host; });
}

std::optional<tree::RNode> inline_search_host()
{
    tree::RNode window = focused_root();
    const auto& hosts = state().search_hosts;
    for (auto it = hosts.rbegin(); it != hosts.rend(); ++it)
        if (it->first == window)
            return it->second;
    return std::nullopt;
}

void focus_search()
{
    if (toolbar::focus_toolbar_search())
        return;
    if (auto host = inline_search_host())
        tree::with_tree([&](tree::TreeOps& t) {
            t.patch(*host, zub_spec::props::SearchPatch { zub_spec::props::SearchPatch::Focus {} }, false);
        });
}

} // namespace zub_core

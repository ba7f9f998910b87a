// Menu-bar, context-menu and toolbar steps: the framework's own models are
// searched and their actions delivered the way the native controls do.

#include <fmt/core.h>

#include <zub_core/edit/edit.hpp>
#include <zub_core/menu/menu.hpp>
#include <zub_core/toolbar/toolbar.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_reactive/flush.hpp>

#include "steps/helpers.hpp"
#include "steps/steps.hpp"

namespace zub_script::steps {

using zub_core::tree::TreeOps;
using zub_core::tree::with_tree;

namespace {

std::vector<PathEntry> path_filter(const std::optional<Texts>& path)
{
    std::vector<PathEntry> out;
    if (path)
        for (const auto& entry : *path)
            out.emplace_back(entry, format_key(entry));
    return out;
}

std::optional<std::string> wanted_title(const std::optional<std::string>& item_id, const std::optional<std::string>& item,
                                        const std::optional<std::string>& key)
{
    if (item_id)
        return std::string();
    if (item)
        return *item;
    if (key)
        return format_key(*key);
    return std::nullopt;
}

std::string display_name(const std::optional<std::string>& item_id, const std::optional<std::string>& title)
{
    return quote(item_id ? *item_id : title.value_or(std::string()));
}

// As a menu command to no node, the way a chosen native item reports it, so
// the recorder sees the choice; the pump runs the registered action.
Reply dispatch(std::uint64_t action)
{
    zub_core::tree::enqueue_event(zub_spec::NodeId::none(), zub_spec::events::MenuCommand { action });
    zub_reactive::flush_sync();
    return Reply::success();
}

// The window service's stock commands, which need no menu item; 0 for any
// other key and for a command the application registered nothing for.
std::uint64_t window_action_id(std::string_view key)
{
    namespace windows = zub_core::windows;
    if (key == "zub_check_for_updates")
        return windows::check_for_updates_action_id();
    if (key == "zub_preferences")
        return windows::preferences_action_id();
    if (key == "zub_about")
        return windows::about_action_id();
    if (key == "zub_new_window")
        return windows::new_window_action_id();
    if (key == "zub_quit")
        return windows::quit_action_id();
    return 0;
}

std::string joined_paths(const std::vector<MenuAction>& matches)
{
    std::vector<std::string> paths;
    for (const auto& m : matches) {
        std::string p;
        for (const auto& t : m.path) {
            if (!p.empty())
                p += " ▸ ";
            p += t;
        }
        paths.push_back(std::move(p));
    }
    return zub_script_protocol::format::text_list(paths);
}

} // namespace

Reply run(const ops::ContextMenu& s)
{
    if (s.if_absent == zub_script_protocol::IfAbsent::Skip) {
        ZUB_STEP_TRY(settle_gate());
        if (!lookup(s.id))
            return Reply::success();
    }
    RNode node = ZUB_STEP_TRY(find(s.id));
    auto builder = with_tree([&](TreeOps& tree) { return tree.context_menu_of(node); });
    if (!builder)
        return Reply::fail(fmt::format("context_menu {}: the element has no menu", quote(s.id)), Retry::Yes);
    std::vector<zub_spec::MenuItem> items = (*builder)(zub_geometry::Point { 0, 0 });
    if (!s.item_id && !s.item && !s.key)
        return Reply::fail("context_menu: needs `item_id:`, `item:` or `key:`", Retry::No);
    auto title = wanted_title(s.item_id, s.item, s.key);
    auto matches = find_menu_actions(items, title, s.key, s.item_id, path_filter(s.path));
    std::string name = display_name(s.item_id, title);
    if (matches.empty())
        return Reply::fail(fmt::format("context_menu {}: no item {}", quote(s.id), name), Retry::Yes);
    if (matches.size() > 1)
        return Reply::fail(fmt::format("context_menu {}: {} is ambiguous; add a path", quote(s.id), name), Retry::No);
    const MenuAction& match = matches.front();
    if (match.action == 0)
        return Reply::fail(fmt::format("context_menu {}: {} runs a native command (no zub action)", quote(s.id), name),
                           Retry::No);
    if (!match.enabled)
        return Reply::fail(fmt::format("context_menu {}: {} is disabled", quote(s.id), name), Retry::Yes);
    return dispatch(match.action);
}

Reply run(const ops::Menu& s)
{
    if (!s.id && !s.item && !s.key)
        return Reply::fail("menu: needs `id:`, `item:` or `key:`", Retry::No);
    auto title = wanted_title(s.id, s.item, s.key);
    auto matches = find_menu_actions(zub_core::menu::app_menu_model(), title, s.key, s.id, path_filter(s.path));
    std::string name = display_name(s.id, title);
    if (matches.empty() && s.key) {
        // Window actions that need no menu item.
        std::uint64_t action = window_action_id(*s.key);
        if (action != 0)
            return dispatch(action);
    }
    if (matches.empty())
        return Reply::fail(fmt::format("menu: no item {}", name), Retry::Yes);
    if (matches.size() > 1)
        return Reply::fail(
            fmt::format("menu: {} is ambiguous — disambiguate with path: {}", name, joined_paths(matches)), Retry::No);
    const MenuAction& match = matches.front();
    if (match.action == 0)
        return Reply::fail(
            fmt::format("menu: {} runs a native selector (no zub action) — not invokable from zubscript", name),
            Retry::No);
    if (!match.enabled)
        return Reply::fail(fmt::format("menu: {} is disabled", name), Retry::Yes);
    return dispatch(match.action);
}

Reply run(const ops::Toolbar& s)
{
    using zub_spec::ToolbarValue;
    std::optional<std::string> text = s.key ? std::optional<std::string>(format_key(*s.key, s.args)) : s.text;
    auto model = zub_core::toolbar::toolbar_model();
    auto it = std::find_if(model.begin(), model.end(), [&](const zub_spec::ToolbarItem& i) { return i.id == s.item; });
    if (it == model.end()) {
        if (s.item == zub_spec::SEARCH_ITEM_ID) {
            if (auto host = zub_core::inline_search_host()) {
                if (!text)
                    return Reply::fail(
                        "toolbar: zub::search rides the navigation surface here, which takes text (or key) only",
                        Retry::No);
                zub_core::tree::enqueue_event(host->id(), zub_spec::events::SearchChanged { *text });
                if (s.submit)
                    zub_core::tree::enqueue_event(host->id(), zub_spec::events::SearchSubmitted { *text });
                zub_reactive::flush_sync();
                return Reply::success();
            }
        }
        return Reply::fail(fmt::format("toolbar: no item {}", quote(s.item)), Retry::Yes);
    }
    const zub_spec::ToolbarItem& item = *it;
    if (!item.enabled)
        return Reply::fail(fmt::format("toolbar: {} is disabled", quote(s.item)), Retry::No);
    if (item.action == 0)
        return Reply::fail(fmt::format("toolbar: {} has no command", quote(s.item)), Retry::No);
    const auto& kind = item.kind.value;
    if (std::holds_alternative<zub_spec::ToolbarItemKind::Toggle>(kind) && !text && !s.on)
        return Reply::fail(fmt::format("toolbar: {} is a toggle — say `on: true` or `on: false`", quote(s.item)),
                           Retry::No);
    if (const auto* segmented = std::get_if<zub_spec::ToolbarItemKind::Segmented>(&kind)) {
        if (!s.index)
            return Reply::fail(fmt::format("toolbar: {} is segmented — say `index: <n>`", quote(s.item)), Retry::No);
        if (*s.index >= segmented->segments.size())
            return Reply::fail(fmt::format("toolbar: {} has {} segments, asked for {}", quote(s.item),
                                           segmented->segments.size(), *s.index),
                               Retry::No);
        zub_core::toolbar::dispatch_toolbar_value(
            item.action, ToolbarValue { ToolbarValue::Select { static_cast<std::size_t>(*s.index) } });
        zub_reactive::flush_sync();
        return Reply::success();
    }
    if (s.submit && !text)
        return Reply::fail(fmt::format("toolbar: submitting {} needs `text:` (or `key:`)", quote(s.item)), Retry::No);
    if (!text) {
        if (s.on)
            zub_core::toolbar::dispatch_toolbar_value(item.action, ToolbarValue { ToolbarValue::Toggle { *s.on } });
        else
            zub_core::menu::dispatch_menu_action(item.action);
    } else {
        zub_core::toolbar::synthesize_toolbar_value(item.action, ToolbarValue { ToolbarValue::Text { *text } });
        if (s.submit) {
            zub_reactive::flush_sync();
            zub_core::toolbar::dispatch_toolbar_value(item.action, ToolbarValue { ToolbarValue::Submit { *text } });
        }
    }
    zub_reactive::flush_sync();
    return Reply::success();
}

} // namespace zub_script::steps

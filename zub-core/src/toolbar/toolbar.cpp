#include <zub_core/toolbar/toolbar.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <zub_base/log.hpp>
#include <zub_core/menu/menu.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>

#include "tree/thread_state.hpp"
#include "tree/seams.hpp"
#include <zub_core/toolbar/page_context.hpp>

namespace zub_core::toolbar {

using tree::RNode;
using Kind = zub_spec::ToolbarItemKind;

namespace {

constexpr const char* TARGET = "zub_core::toolbar";

struct Contribution {
    std::vector<ToolbarItem> items;
    RNode window;
    std::uint64_t token = 0;
    std::optional<DocumentWindow> document_window;
    PageGate gate;
    Chrome chrome;

    RNode window_of() const { return document_window ? document_window->get() : window; }
};

struct ToolbarState {
    std::vector<std::pair<Chrome, std::vector<ToolbarItem>>> models;
    std::unordered_map<std::uint64_t, ValueCallback> value_actions;
    std::map<std::uint64_t, Contribution> contributions; // by token
    std::map<std::pair<RNode, std::string>, std::uint64_t, std::less<>> slot_ids;
    std::unordered_map<std::uint64_t, std::uint64_t> slot_targets;
    std::map<RNode, std::vector<ToolbarItem>> delivered;
    std::uint64_t next_token = 1;
    bool recompose_pending = false;
    bool recomposing = false;
    bool recompose_again = false;
};

ToolbarState& state() { return zub_core::detail::ThreadState<ToolbarState>::get("zub_core::toolbar"); }

bool is_menu_kind(const ToolbarItem& item)
{
    return std::holds_alternative<Kind::Button>(item.kind.value) || std::holds_alternative<Kind::Menu>(item.kind.value);
}

std::vector<ToolbarItem>* model_of(Chrome chrome)
{
    for (auto& [owner, items] : state().models)
        if (owner == chrome)
            return &items;
    return nullptr;
}

bool contribution_in(const Contribution& c, Chrome chrome)
{
    if (chrome.kind == Chrome::Kind::Window)
        return c.window_of() == chrome.node;
    return c.chrome == chrome;
}

} // namespace

// ---- DocumentWindow

DocumentWindow DocumentWindow::create(RNode window) { return DocumentWindow(std::make_shared<RNode>(window)); }

void DocumentWindow::set(RNode window) const
{
    if (*m_cell == window)
        return;
    *m_cell = window;
    schedule_recompose();
}

// ---- Contributions

std::uint64_t register_contribution_gated(Chrome chrome, std::vector<ToolbarItem> items, PageGate gate)
{
    std::uint64_t token = state().next_token++;
    RNode window = current_page_window();
    std::optional<DocumentWindow> document = zub_reactive::Scope::current().use_context<DocumentWindow>();
    Contribution c { std::move(items), window, token, std::move(document), std::move(gate), chrome };
    state().contributions.emplace(token, std::move(c));
    schedule_recompose();
    return token;
}

std::uint64_t register_contribution(Chrome chrome, std::vector<ToolbarItem> items)
{
    return register_contribution_gated(chrome, std::move(items), PageGate {});
}

void update_contribution(std::uint64_t token, std::vector<ToolbarItem> items)
{
    auto it = state().contributions.find(token);
    if (it == state().contributions.end())
        return;
    std::vector<ToolbarItem> old = std::exchange(it->second.items, std::move(items));
    forget_closures(old);
    schedule_recompose();
}

void relabel_contribution(std::uint64_t token,
                          const std::vector<std::pair<std::string, std::optional<std::string>>>& labels)
{
    auto it = state().contributions.find(token);
    if (it == state().contributions.end())
        return;
    std::vector<ToolbarItem> items = it->second.items;
    for (std::size_t i = 0; i < std::min(items.size(), labels.size()); ++i) {
        items[i].title = labels[i].first;
        items[i].tooltip = labels[i].second;
    }
    update_contribution(token, std::move(items));
}

void unregister_contribution(std::uint64_t token)
{
    auto it = state().contributions.find(token);
    if (it == state().contributions.end())
        return;
    std::vector<ToolbarItem> items = std::move(it->second.items);
    state().contributions.erase(it);
    forget_closures(items);
    schedule_recompose();
}

void forget_closures(const std::vector<ToolbarItem>& items)
{
    std::unordered_set<std::uint64_t> live;
    for (const auto& [token, c] : state().contributions)
        for (const auto& item : c.items)
            live.insert(item.action);
    std::vector<ValueCallback> released;
    for (const auto& item : items) {
        if (item.action == 0 || live.contains(item.action))
            continue;
        if (auto it = state().value_actions.find(item.action); it != state().value_actions.end()) {
            released.push_back(std::move(it->second));
            state().value_actions.erase(it);
        }
        if (is_menu_kind(item))
            menu::forget_action(item.action);
    }
}

void schedule_recompose()
{
    if (state().recompose_pending)
        return;
    state().recompose_pending = true;
    zub_reactive::at_turn_end([] { recompose_windows(); });
}

void chrome_changed() { schedule_recompose(); }

void patch_chrome(Chrome chrome, const ToolbarPatch& patch)
{
    std::optional<RNode> window;
    for (auto& [token, c] : state().contributions) {
        if (c.chrome == chrome) {
            patch.apply_to(c.items);
            window = c.window_of();
        }
    }
    if (!window)
        return;
    if (auto* model = model_of(Chrome::window(*window)))
        patch.apply_to(*model);
    bool took = tree::with_tree([&](tree::TreeOps& t) { return t.patch_window_toolbar(*window, patch); });
    if (took) {
        if (auto it = state().delivered.find(*window); it != state().delivered.end())
            patch.apply_to(it->second);
    }
}

void patch_toolbar(const ToolbarPatch& patch)
{
    std::optional<Chrome> owner;
    for (const auto& [chrome, items] : state().models) {
        if (std::any_of(items.begin(), items.end(), [&](const ToolbarItem& i) { return i.id == patch.id(); })) {
            owner = chrome;
            break;
        }
    }
    if (owner)
        patch_chrome(*owner, patch);
}

bool apply_to_model(std::vector<ToolbarItem>& items, const ToolbarPatch& patch) { return patch.apply_to(items); }

bool toggle_sidebar(RNode window)
{
    return tree::with_tree([&](tree::TreeOps& t) { return t.toggle_sidebar(window); });
}

void forget_window(RNode window)
{
    auto& s = state();
    std::vector<ToolbarItem> items;
    for (auto it = s.contributions.begin(); it != s.contributions.end();) {
        if (it->second.window_of() == window) {
            for (auto& item : it->second.items)
                items.push_back(std::move(item));
            it = s.contributions.erase(it);
        } else {
            ++it;
        }
    }
    forget_closures(items);
    std::erase_if(s.models, [&](const auto& m) { return m.first == Chrome::window(window); });
    s.delivered.erase(window);
    for (auto it = s.slot_ids.begin(); it != s.slot_ids.end();) {
        if (it->first.first == window) {
            s.slot_targets.erase(it->second);
            it = s.slot_ids.erase(it);
        } else {
            ++it;
        }
    }
}

void reset_toolbars()
{
    auto& s = state();
    auto models = std::move(s.models);
    auto contributions = std::move(s.contributions);
    auto values = std::move(s.value_actions);
    s.models.clear();
    s.contributions.clear();
    s.value_actions.clear();
    s.slot_ids.clear();
    s.slot_targets.clear();
    s.delivered.clear();
    s.recompose_pending = false;
    detail::reset_page_context();
}

// ---- Recomposition

int placement_rank(zub_spec::ToolbarPlacement placement)
{
    switch (placement) {
    case 1: return 0;
    case 2: return 1;
    case 0: return 2;
    case 3: return 3;
    default: return 4;
    }
}

ToolbarItem shape_of(const ToolbarItem& item)
{
    ToolbarItem shape = item;
    shape.enabled = true;
    shape.title.clear();
    shape.tooltip.reset();
    if (auto* toggle = std::get_if<Kind::Toggle>(&shape.kind.value))
        toggle->on = false;
    else if (auto* search = std::get_if<Kind::Search>(&shape.kind.value))
        *search = Kind::Search {};
    else if (auto* segmented = std::get_if<Kind::Segmented>(&shape.kind.value))
        segmented->selected = 0;
    return shape;
}

BarDiff diff_bar(const std::vector<ToolbarItem>& old_items, const std::vector<ToolbarItem>& new_items)
{
    constexpr std::size_t NONE = static_cast<std::size_t>(-1);
    std::vector<std::size_t> match(new_items.size(), NONE);
    for (std::size_t j = 0; j < new_items.size(); ++j) {
        for (std::size_t k = 0; k < old_items.size(); ++k) {
            if (old_items[k].id == new_items[j].id) {
                if (shape_of(old_items[k]) == shape_of(new_items[j]))
                    match[j] = k;
                break;
            }
        }
    }
    // The longest run of matched items whose old order survived stays in place.
    std::vector<std::size_t> tails;
    std::vector<std::size_t> previous(new_items.size(), NONE);
    for (std::size_t j = 0; j < new_items.size(); ++j) {
        if (match[j] == NONE)
            continue;
        auto at = std::lower_bound(tails.begin(), tails.end(), match[j],
                                   [&](std::size_t tail, std::size_t k) { return match[tail] < k; });
        auto p = static_cast<std::size_t>(at - tails.begin());
        previous[j] = p > 0 ? tails[p - 1] : NONE;
        if (p == tails.size())
            tails.push_back(j);
        else
            tails[p] = j;
    }
    std::vector<bool> kept(new_items.size(), false);
    std::vector<bool> old_kept(old_items.size(), false);
    for (std::size_t j = tails.empty() ? NONE : tails.back(); j != NONE; j = previous[j]) {
        kept[j] = true;
        old_kept[match[j]] = true;
    }

    BarDiff diff;
    for (std::size_t k = 0; k < old_items.size(); ++k)
        if (!old_kept[k])
            diff.edits.push_back({ ToolbarOp::Remove { old_items[k].id } });
    for (std::size_t j = 0; j < new_items.size(); ++j)
        if (!kept[j])
            diff.edits.push_back({ ToolbarOp::Insert { new_items[j], j } });
    for (std::size_t j = 0; j < new_items.size(); ++j) {
        if (!kept[j])
            continue;
        const ToolbarItem& now = new_items[j];
        const ToolbarItem& was = old_items[match[j]];
        if (const auto* search = std::get_if<Kind::Search>(&now.kind.value)) {
            const auto& before = std::get<Kind::Search>(was.kind.value);
            if (search->text != before.text)
                diff.patches.push_back({ ToolbarPatch::Text { now.id, search->text } });
            if (search->suggestions != before.suggestions)
                diff.patches.push_back({ ToolbarPatch::Suggestions { now.id, search->suggestions } });
            if (search->placeholder != before.placeholder)
                diff.patches.push_back({ ToolbarPatch::Placeholder { now.id, search->placeholder } });
        } else if (const auto* toggle = std::get_if<Kind::Toggle>(&now.kind.value)) {
            if (toggle->on != std::get<Kind::Toggle>(was.kind.value).on)
                diff.patches.push_back({ ToolbarPatch::On { now.id, toggle->on } });
        } else if (const auto* segmented = std::get_if<Kind::Segmented>(&now.kind.value)) {
            if (segmented->selected != std::get<Kind::Segmented>(was.kind.value).selected)
                diff.patches.push_back({ ToolbarPatch::Select { now.id, segmented->selected } });
        }
        if (now.title != was.title || now.tooltip != was.tooltip)
            diff.patches.push_back({ ToolbarPatch::Relabel { now.id, now.title, now.tooltip } });
        if (now.enabled != was.enabled)
            diff.patches.push_back({ ToolbarPatch::Enabled { now.id, now.enabled } });
    }
    return diff;
}

namespace {

std::uint64_t slot_for(RNode window, const std::string& key)
{
    auto& ids = state().slot_ids;
    if (auto it = ids.find(std::pair { window, key }); it != ids.end())
        return it->second;
    std::uint64_t slot = menu::next_action_id();
    ids.emplace(std::pair { window, key }, slot);
    return slot;
}

void slot_menu(RNode window, std::vector<zub_spec::MenuItem>& entries, const std::string& parent,
               std::set<std::uint64_t>& used)
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string path = parent + "/" + std::to_string(i);
        if (auto* item = std::get_if<zub_spec::MenuItem::Item>(&entries[i].value)) {
            if (item->action == 0)
                continue;
            std::uint64_t slot = slot_for(window, path);
            state().slot_targets[slot] = item->action;
            used.insert(slot);
            item->action = slot;
        } else if (auto* sub = std::get_if<zub_spec::MenuItem::Submenu>(&entries[i].value)) {
            slot_menu(window, sub->children, path, used);
        }
    }
}

std::vector<ToolbarItem> merged_window(RNode window)
{
    std::vector<ToolbarItem> merged;
    for (const auto& [token, c] : state().contributions) {
        if (c.window_of() != window)
            continue;
        if (c.gate && !zub_reactive::untrack([&] { return c.gate(); }))
            continue;
        merged.insert(merged.end(), c.items.begin(), c.items.end());
    }
    std::stable_sort(merged.begin(), merged.end(), [](const ToolbarItem& a, const ToolbarItem& b) {
        return placement_rank(a.placement) < placement_rank(b.placement);
    });
    return merged;
}

std::vector<ToolbarItem> unique_ids(std::vector<ToolbarItem> items)
{
    std::set<std::string, std::less<>> seen;
    std::vector<ToolbarItem> out;
    for (auto& item : items) {
        if (!seen.insert(item.id).second) {
            ZUB_WARN(TARGET,
                     "toolbar item id {:?} appears twice in one window's bar; only the first is shown "
                     "(ids are unique within a bar)",
                     item.id);
            continue;
        }
        out.push_back(std::move(item));
    }
    return out;
}

void recompose_window(RNode window)
{
    std::vector<ToolbarItem> items = unique_ids(merged_window(window));
    std::set<std::uint64_t> used;
    for (auto& item : items) {
        if (item.action != 0) {
            std::uint64_t slot = slot_for(window, item.id);
            state().slot_targets[slot] = item.action;
            used.insert(slot);
            item.action = slot;
        }
        if (auto* menu = std::get_if<Kind::Menu>(&item.kind.value))
            slot_menu(window, menu->items, item.id, used);
    }
    for (const auto& [key, slot] : state().slot_ids)
        if (key.first == window && !used.contains(slot))
            state().slot_targets.erase(slot);
    if (auto* model = model_of(Chrome::window(window)))
        *model = items;
    else
        state().models.emplace_back(Chrome::window(window), items);

    std::vector<ToolbarItem> old;
    if (auto it = state().delivered.find(window); it != state().delivered.end())
        old = it->second;
    BarDiff diff = diff_bar(old, items);
    if (diff.edits.empty() && diff.patches.empty())
        return;
    std::vector<ToolbarItem> delivered = old;
    if (!diff.edits.empty()) {
        bool took = tree::with_tree([&](tree::TreeOps& t) { return t.edit_window_toolbar(window, diff.edits); });
        if (!took)
            return;
        for (const auto& op : diff.edits)
            op.apply_to(delivered);
    }
    // Only what the native bar took counts as delivered: a refused patch
    // leaves the old state there, so the next pass sends it again.
    for (const auto& patch : diff.patches) {
        bool took = tree::with_tree([&](tree::TreeOps& t) { return t.patch_window_toolbar(window, patch); });
        if (took)
            patch.apply_to(delivered);
    }
    state().delivered[window] = std::move(delivered);
}

void recompose_pass()
{
    std::vector<RNode> windows;
    for (const auto& [token, c] : state().contributions)
        windows.push_back(c.window_of());
    for (const auto& [chrome, items] : state().models)
        if (chrome.kind == Chrome::Kind::Window)
            windows.push_back(chrome.node);
    std::sort(windows.begin(), windows.end());
    windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
    for (RNode window : windows)
        recompose_window(window);
}

} // namespace

void recompose_windows()
{
    auto& s = state();
    if (s.recomposing) {
        s.recompose_again = true;
        return;
    }
    s.recomposing = true;
    struct Clear {
        ~Clear()
        {
            if (auto* st = zub_core::detail::ThreadState<ToolbarState>::get_or_null()) {
                st->recomposing = false;
                st->recompose_again = false;
            }
        }
    } clear;
    do {
        state().recompose_again = false;
        state().recompose_pending = false;
        recompose_pass();
    } while (state().recompose_again);
}

// ---- Values and slots

std::uint64_t register_toolbar_value(ValueCallback callback)
{
    std::uint64_t id = menu::next_action_id();
    ValueCallback replaced = std::exchange(state().value_actions[id], std::move(callback));
    return id;
}

std::uint64_t resolve_slot(std::uint64_t id)
{
    auto* s = zub_core::detail::ThreadState<ToolbarState>::get_or_null();
    if (!s)
        return id;
    auto it = s->slot_targets.find(id);
    return it == s->slot_targets.end() ? id : it->second;
}

namespace {

void mirror_value(std::uint64_t id, const ToolbarValue& value)
{
    std::optional<std::pair<Chrome, std::string>> found;
    for (Chrome::Kind pass : { Chrome::Kind::Window, Chrome::Kind::Page }) {
        for (const auto& [chrome, items] : state().models) {
            if (chrome.kind != pass || found)
                continue;
            for (const auto& item : items)
                if (item.action == id) {
                    found.emplace(chrome, item.id);
                    break;
                }
        }
    }
    if (!found)
        return;
    const auto& [chrome, item_id] = *found;
    std::optional<ToolbarPatch> patch;
    if (const auto* text = std::get_if<ToolbarValue::Text>(&value.value))
        patch = ToolbarPatch { ToolbarPatch::Text { item_id, text->text } };
    else if (const auto* toggle = std::get_if<ToolbarValue::Toggle>(&value.value))
        patch = ToolbarPatch { ToolbarPatch::On { item_id, toggle->on } };
    else if (const auto* select = std::get_if<ToolbarValue::Select>(&value.value))
        patch = ToolbarPatch { ToolbarPatch::Select { item_id, select->index } };
    if (!patch)
        return;
    for (auto& [token, c] : state().contributions)
        if (contribution_in(c, chrome))
            patch->apply_to(c.items);
    if (auto* model = model_of(chrome))
        patch->apply_to(*model);
    if (chrome.kind == Chrome::Kind::Window)
        if (auto it = state().delivered.find(chrome.node); it != state().delivered.end())
            patch->apply_to(it->second);
}

} // namespace

void dispatch_toolbar_value(std::uint64_t id, const ToolbarValue& value)
{
    mirror_value(id, value);
    std::optional<ValueCallback> callback;
    if (auto it = state().value_actions.find(resolve_slot(id)); it != state().value_actions.end())
        callback = it->second;
    if (!callback)
        return;
    zub_reactive::batch([&] { (*callback)(value); });
}

void synthesize_toolbar_value(std::uint64_t id, const ToolbarValue& value)
{
    if (const auto* text = std::get_if<ToolbarValue::Text>(&value.value)) {
        std::optional<std::pair<RNode, ToolbarPatch>> send;
        for (const auto& [chrome, items] : state().models) {
            if (chrome.kind != Chrome::Kind::Window || send)
                continue;
            for (const auto& item : items)
                if (item.action == id) {
                    send.emplace(chrome.node, ToolbarPatch { ToolbarPatch::Text { item.id, text->text } });
                    break;
                }
        }
        if (send) {
            bool took = tree::with_tree([&](tree::TreeOps& t) { return t.patch_window_toolbar(send->first, send->second); });
            if (took)
                if (auto it = state().delivered.find(send->first); it != state().delivered.end())
                    send->second.apply_to(it->second);
        }
    }
    dispatch_toolbar_value(id, value);
}

bool focus_toolbar_search()
{
    RNode window = tree::seams::focused_window().value_or(RNode::null());
    if (window.is_null())
        window = tree::with_tree([](tree::TreeOps& t) { return t.root_node(); });
    const auto* model = model_of(Chrome::window(window));
    if (!model
        || std::none_of(model->begin(), model->end(),
                        [](const ToolbarItem& i) { return i.id == zub_spec::SEARCH_ITEM_ID; }))
        return false;
    ToolbarPatch focus { ToolbarPatch::Focus { std::string(zub_spec::SEARCH_ITEM_ID) } };
    // The toolkit's answer: when it could not focus the field, the caller
    // falls back to the page's own search field.
    return tree::with_tree([&](tree::TreeOps& t) { return t.patch_window_toolbar(window, focus); });
}

std::vector<ToolbarItem> toolbar_model()
{
    std::vector<ToolbarItem> out;
    for (const auto& [chrome, items] : state().models)
        out.insert(out.end(), items.begin(), items.end());
    return out;
}

std::vector<ToolbarItem> delivered(RNode window)
{
    auto it = state().delivered.find(window);
    return it == state().delivered.end() ? std::vector<ToolbarItem> {} : it->second;
}

} // namespace zub_core::toolbar

// This service's handlers for the tree.
ZUB_TREE_HANDLERS(toolbars, Toolbars, {
    .resolve_slot = toolbar::resolve_slot,
    .dispatch_toolbar_value = [](tree::RNode, const zub_spec::events::ToolbarChanged& value) {
        toolbar::dispatch_toolbar_value(value.action, value.value);
    },
    .window_being_built = [] { return toolbar::detail::building(); },
});

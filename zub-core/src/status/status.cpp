#include <zub_core/status/status.hpp>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include <zub_core/menu/menu.hpp>
#include <zub_core/tree/access.hpp>

#include "tree/seams.hpp"
#include "tree/thread_state.hpp"

namespace zub_core::status {

using zub_spec::StatusItemSpec;

namespace {

struct Tracking {
    std::optional<StatusItemSpec> pending;
    std::uint64_t token = 0;
};

struct StatusState {
    std::vector<std::pair<StatusItemSpec, std::vector<std::uint64_t>>> items;
    std::map<std::string, Tracking, std::less<>> tracking;
    std::uint64_t next_tracking = 1;
    KeepRunning policy = KeepRunning::FollowStatusItems;
    std::optional<bool> told_keep;
};

StatusState& state() { return zub_core::detail::ThreadState<StatusState>::get("zub_core::status"); }

bool contains(const std::vector<std::uint64_t>& ids, std::uint64_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void sync_keep_running()
{
    bool keep = keeps_running();
    std::optional<bool> previous = std::exchange(state().told_keep, keep);
    if ((!previous || *previous != keep) && tree::has_tree())
        tree::with_tree([&](tree::TreeOps& t) { t.set_keep_running(keep); });
}

void send_items()
{
    std::vector<StatusItemSpec> list = status_items();
    tree::with_tree([&](tree::TreeOps& t) { t.set_status_items(list); });
    sync_keep_running();
}

} // namespace

std::vector<std::uint64_t> action_ids(const StatusItemSpec& spec)
{
    // The menu's ids, then the click's.
    std::vector<std::uint64_t> ids = menu::collect_ids(spec.menu);
    if (spec.action != 0)
        ids.push_back(spec.action);
    return ids;
}

void set_status_item(StatusItemSpec spec)
{
    auto& s = state();
    if (auto tracked = s.tracking.find(spec.id); tracked != s.tracking.end()) {
        std::optional<StatusItemSpec> displaced = std::exchange(tracked->second.pending, std::move(spec));
        if (!displaced)
            return;
        std::vector<std::uint64_t> keep;
        for (const auto& [shown, ids] : s.items)
            if (shown.id == displaced->id) {
                keep = ids;
                break;
            }
        std::vector<std::uint64_t> incoming = action_ids(*tracked->second.pending);
        keep.insert(keep.end(), incoming.begin(), incoming.end());
        std::vector<std::uint64_t> release;
        for (std::uint64_t id : action_ids(*displaced))
            if (!contains(keep, id))
                release.push_back(id);
        menu::forget_actions(release);
        return;
    }
    std::vector<std::uint64_t> ids = action_ids(spec);
    std::vector<std::uint64_t> stale;
    auto it = std::find_if(s.items.begin(), s.items.end(), [&](const auto& e) { return e.first.id == spec.id; });
    if (it != s.items.end()) {
        for (std::uint64_t old : it->second)
            if (!contains(ids, old))
                stale.push_back(old);
        it->first = std::move(spec);
        it->second = std::move(ids);
    } else {
        s.items.emplace_back(std::move(spec), std::move(ids));
    }
    menu::forget_actions(stale);
    send_items();
}

void remove_status_item(std::string_view id)
{
    auto& s = state();
    if (auto tracked = s.tracking.find(id); tracked != s.tracking.end()) {
        std::optional<StatusItemSpec> pending = std::move(tracked->second.pending);
        s.tracking.erase(tracked);
        if (pending)
            menu::forget_actions(action_ids(*pending));
    }
    auto it = std::find_if(s.items.begin(), s.items.end(), [&](const auto& e) { return e.first.id == id; });
    if (it == s.items.end())
        return;
    std::vector<std::uint64_t> ids = std::move(it->second);
    s.items.erase(it);
    menu::forget_actions(ids);
    send_items();
}

std::uint64_t begin_menu_tracking(std::string_view id)
{
    auto& s = state();
    std::uint64_t token = s.next_tracking == 0 ? 1 : s.next_tracking;
    s.next_tracking = token == std::numeric_limits<std::uint64_t>::max() ? 1 : token + 1;
    std::optional<StatusItemSpec> pending;
    if (auto it = s.tracking.find(id); it != s.tracking.end()) {
        pending = std::move(it->second.pending);
        s.tracking.erase(it);
    }
    s.tracking.emplace(std::string(id), Tracking { std::move(pending), token });
    return token;
}

void end_menu_tracking(std::string_view id, std::uint64_t token)
{
    auto& s = state();
    auto it = s.tracking.find(id);
    if (token == 0 || it == s.tracking.end() || it->second.token != token)
        return;
    std::optional<StatusItemSpec> pending = std::move(it->second.pending);
    s.tracking.erase(it);
    if (pending)
        set_status_item(std::move(*pending));
}

std::vector<StatusItemSpec> status_items()
{
    std::vector<StatusItemSpec> out;
    for (const auto& [spec, ids] : state().items)
        out.push_back(spec);
    return out;
}

bool keeps_running()
{
    switch (state().policy) {
    case KeepRunning::Always: return true;
    case KeepRunning::Never: return false;
    case KeepRunning::FollowStatusItems: break;
    }
    return !state().items.empty();
}

KeepRunning keep_running_policy() { return state().policy; }

void set_keep_running(KeepRunning policy)
{
    state().policy = policy;
    sync_keep_running();
}

void boot_sync()
{
    state().told_keep.reset();
    if (keeps_running())
        sync_keep_running();
}

void reset_status()
{
    auto* s = zub_core::detail::ThreadState<StatusState>::get_or_null();
    if (!s)
        return;
    s->tracking.clear();
    s->items.clear();
    s->policy = KeepRunning::FollowStatusItems;
    s->told_keep.reset();
}

void set_dock_visible(bool visible)
{
    tree::with_tree([&](tree::TreeOps& t) { t.set_dock_visible(visible); });
}

void set_app_progress(zub_spec::ProgressState progress, double value)
{
    tree::with_tree([&](tree::TreeOps& t) { t.set_app_progress(progress, value); });
}

} // namespace zub_core::status

// This service's handlers for the tree.
ZUB_TREE_HANDLERS(status, Status, {
    .reset_status = status::reset_status,
});

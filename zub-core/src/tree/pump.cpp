#include <zub_core/tree/pump.hpp>

#include <zub_base/log.hpp>
#include <zub_base/panic.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/panic_guards.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/runtime.hpp>

#include "tree/seams.hpp"
#include "tree/tls_root.hpp"

namespace zub_core::tree {

namespace ev = zub_spec::events;
using zub_spec::Event;
using zub_spec::GestureKind;
using zub_spec::NodeId;

namespace {

std::optional<GestureKind> gesture_of(const Event& event)
{
    if (event.is<ev::Tap>())
        return GestureKind::Tap;
    if (event.is<ev::LongPress>())
        return GestureKind::LongPress;
    if (event.is<ev::Drag>())
        return GestureKind::Drag;
    if (event.is<ev::Pinch>())
        return GestureKind::Pinch;
    if (event.is<ev::Rotate>())
        return GestureKind::Rotate;
    if (event.is<ev::ScrollWheel>())
        return GestureKind::Pan;
    if (event.is<ev::Hover>())
        return GestureKind::Hover;
    return std::nullopt;
}

RNode node_of(TreeOps& tree, NodeId id) { return id.is_none() ? tree.root_node() : RNode::from_id(id); }

std::optional<std::pair<NodeId, Event>> take_first(TlsRoot& root)
{
    if (root.events.empty())
        return std::nullopt;
    auto first = std::move(root.events.front());
    root.events.pop_front();
    return first;
}

void record_focus(NodeId id, bool gained)
{
    with_tree([&](TreeOps& tree) { tree.set_probe_focused(node_of(tree, id), gained); });
}

// A focus move queued as "A lost, B gained" reaches B first, with the probes
// and the focused node already pointing at B.
void take_focus_gain_first(TlsRoot& root, NodeId lost)
{
    std::optional<std::size_t> position;
    for (std::size_t i = 0; i < root.events.size(); ++i) {
        const auto& [id, event] = root.events[i];
        const auto* focus = event.get_if<ev::Focus>();
        if (focus && focus->gained && id != lost) {
            position = i;
            break;
        }
    }
    if (!position)
        return;
    if (*position >= root.events.size())
        stop("indexed event");
    auto gained = std::move(root.events[*position]);
    root.events.erase(root.events.begin() + static_cast<std::ptrdiff_t>(*position));
    record_focus(gained.first, true);
    dispatch_to_node(gained.first, gained.second);
}

void route(TlsRoot& root, NodeId id, Event& event)
{
    if (auto* presented = event.get_if<ev::Presented>()) {
        seams::resolve_presentation(presented->presentation, std::move(presented->result));
    } else if (auto* decoded = event.get_if<ev::ImageDecoded>()) {
        seams::resolve_image_decode(decoded->request, std::move(decoded->result));
    } else if (auto* rendered = event.get_if<ev::BitmapRendered>()) {
        seams::resolve_bitmap_render(rendered->request, std::move(rendered->result));
    } else if (auto* encoded = event.get_if<ev::ImageEncoded>()) {
        seams::deliver_image_encode(encoded->request, std::move(encoded->result));
    } else if (auto* pdf = event.get_if<ev::PdfRendered>()) {
        seams::deliver_pdf_render(pdf->request, std::move(pdf->result));
    } else if (const auto* command = event.get_if<ev::MenuCommand>()) {
        std::uint64_t action_id = seams::resolve_slot(command->action);
        if (auto action = seams::menu_action(action_id)) {
            zub_reactive::batch([&] { (*action)(); });
        } else {
            ZUB_WARN("zub_core::menu",
                     "menu action {} has no handler — the build that registered it was disposed and whatever is still "
                     "wired to it (an app menu, a context menu, a nav-bar action) was not updated. The native side "
                     "needs the NEW id.",
                     action_id);
        }
    } else if (const auto* toolbar = event.get_if<ev::ToolbarChanged>()) {
        seams::dispatch_toolbar_value(RNode::from_id(id), *toolbar);
    } else if (event.is<ev::Back>() && id.is_none()) {
        seams::system_back();
    } else if (const auto* phase = event.get_if<ev::LifecyclePhase>()) {
        seams::dispatch_lifecycle(phase->phase);
    } else {
        if (const auto* focus = event.get_if<ev::Focus>()) {
            if (!focus->gained)
                take_focus_gain_first(root, id);
            record_focus(id, focus->gained);
        }
        dispatch_to_node(id, event);
    }
}

void contain_pump_panic(TlsRoot& root)
{
    std::string text = zub_base::panic_text(std::current_exception(), "unknown panic");
    ZUB_WARN(TARGET,
             "a native event handler panicked and was contained — the app continues, but reactive/UI state may be "
             "inconsistent until the next interaction. Cause: {}",
             text);
    // The events still queued are dropped on purpose: they were raised against
    // state the failed handler may have left half changed. The next event
    // starts a fresh pump.
    root.events.clear();
    root.pump_pending = false;
    root.pump_active = false;
    zub_reactive::recover_from_panic();
    notify_contained_panic();
}

} // namespace

void enqueue_native_event(NodeId node, Event event)
{
    if (seams::translate_native_event(node, event))
        return;
    enqueue_event(node, std::move(event));
}

void enqueue_event(NodeId node, Event event)
{
    TlsRoot& root = tls_root();
    if (root.observer) {
        EventObserver observer = root.observer;
        observer(node, event);
    }
    root.events.emplace_back(node, std::move(event));
    if (root.tree_borrowed)
        root.pump_pending = true;
    else
        pump_events();
}

void set_event_observer(EventObserver observer) { tls_root().observer = std::move(observer); }

std::size_t queued_event_count() { return tls_root().events.size(); }

void pump_events()
{
    TlsRoot& root = tls_root();
    if (root.pump_active)
        return; // the running pump takes the new event in its current cycle
    root.pump_active = true;
    try {
        for (;;) {
            seams::flush_deferred_releases();
            ++root.pump_gen;
            seams::maybe_notify_route_change();
            while (auto next = take_first(root))
                route(root, next->first, next->second);
            zub_reactive::flush_sync();
            seams::maybe_notify_route_change();
            seams::sync_system_back();
            if (root.events.empty())
                break;
        }
        root.pump_active = false;
    } catch (...) {
        contain_pump_panic(root);
    }
}

void dispatch_to_node(NodeId id, const Event& event)
{
    std::optional<GestureKind> gesture = gesture_of(event);
    auto [target, handlers] = with_tree([&](TreeOps& tree) {
        RNode node = node_of(tree, id);
        if (gesture) {
            if (auto retarget = tree.gesture_target(node, *gesture))
                node = *retarget;
        }
        return std::pair { node, tree.handlers_for(node) };
    });
    if (event.is<ev::KeyInput>() || event.is<ev::Focus>()) {
        auto wrapper_handlers = with_tree([target = target](TreeOps& tree) {
            std::vector<EventHandler> out;
            for (RNode wrapper : tree.wrappers_above(target)) {
                auto more = tree.handlers_for(wrapper);
                out.insert(out.end(), more.begin(), more.end());
            }
            return out;
        });
        handlers.insert(handlers.end(), wrapper_handlers.begin(), wrapper_handlers.end());
    }
    if (handlers.empty())
        return;
    zub_reactive::batch([&] {
        for (const EventHandler& handler : handlers)
            handler(event);
    });
}

void run_posted_or_defer(Task task)
{
    TlsRoot* root = tls_root_if_alive();
    if (!root)
        return; // the thread is ending
    if (root->tree_borrowed) {
        root->deferred.push_back(std::move(task));
        return;
    }
    contain_posted_panic(std::move(task));
}

void run_deferred()
{
    TlsRoot* root = tls_root_if_alive();
    if (!root)
        return;
    for (;;) {
        std::vector<Task> tasks = std::move(root->deferred);
        root->deferred.clear();
        if (tasks.empty())
            return;
        for (Task& task : tasks)
            contain_posted_panic(std::move(task));
    }
}

bool present_share(std::string text, std::string url, std::vector<ShareItem> actions,
                   std::optional<std::string> anchor_id)
{
    TlsRoot& root = tls_root();
    for (std::uint64_t id : root.share_action_ids)
        seams::forget_action(id);
    root.share_action_ids.clear();
    zub_spec::ShareSpec spec;
    spec.url = std::move(url);
    spec.subject = std::move(text);
    for (ShareItem& item : actions) {
        std::uint64_t id = seams::register_menu_action(std::move(item.action));
        root.share_action_ids.push_back(id);
        spec.actions.push_back({ std::move(item.title), id, item.symbol });
    }
    return with_tree([&](TreeOps& tree) {
        std::optional<RNode> anchor;
        if (anchor_id)
            anchor = tree.find_by_id(*anchor_id);
        return tree.share(spec, anchor);
    });
}

zub_spec::Support share_support()
{
    return with_tree([](TreeOps& tree) { return tree.share_support(); });
}

zub_base::Result<zub_spec::Application, zub_spec::ApplicationError> default_browser()
{
    auto apps = with_tree([](TreeOps& tree) { return tree.application_handlers("https://"); });
    if (apps.empty())
        return zub_base::Err(zub_spec::ApplicationError { zub_spec::ApplicationError::Kind::NotFound, "https" });
    // The toolkit lists the default handler first.
    return std::move(apps.front());
}

} // namespace zub_core::tree

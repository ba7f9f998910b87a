#pragma once

// The event queue and its pump. Events from the toolkit are queued and, when
// the tree is free, handled at once; raised while the tree is borrowed they
// wait for the end of the borrow. Tasks posted to the main thread wait the
// same way.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_base/shared_function.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_spec/event.hpp>
#include <zub_spec/caps.hpp>
#include <zub_spec/shell.hpp>
#include <zub_spec/symbol.hpp>

namespace zub_core::tree {

using EventObserver = zub_base::SharedFunction<void(zub_spec::NodeId, const zub_spec::Event&)>;
using Task = zub_base::UniqueFunction<void()>;

// The sink installed in the toolkit: the list driver may rewrite or consume
// the event first, then it is queued.
void enqueue_native_event(zub_spec::NodeId node, zub_spec::Event event);
void enqueue_event(zub_spec::NodeId node, zub_spec::Event event);
// An empty observer removes it. The observer sees every event before any handler does.
void set_event_observer(EventObserver observer);
// Drains the queue; returns at once when a pump is already running on this thread.
void pump_events();
// Runs the handlers of the node (or of its gesture target, and for key and
// focus events of the wrappers above it) in one reactive batch.
void dispatch_to_node(zub_spec::NodeId node, const zub_spec::Event& event);
// The entry of every closure posted to the main thread: deferred while the tree is borrowed.
void run_posted_or_defer(Task task);
void run_deferred();
// How many events wait in the queue.
std::size_t queued_event_count();

// One action offered by a share sheet.
struct ShareItem {
    std::string title;
    zub_spec::Symbol symbol = zub_spec::Symbol::Share;
    zub_base::SharedFunction<void()> action;
};

// Forgets the previous sheet's actions, registers these as menu actions and
// shows the sheet, anchored at the element with that identifier when given.
bool present_share(std::string text, std::string url, std::vector<ShareItem> actions,
                   std::optional<std::string> anchor_id);
zub_spec::Support share_support();
zub_base::Result<zub_spec::Application, zub_spec::ApplicationError> default_browser();

} // namespace zub_core::tree
